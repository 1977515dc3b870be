/*
 * What libtarvik offers beside the incremental interface of ipasir.h, on
 * the same handles: a time limit per solve, the engine's switches, a
 * memory limit, a DRAT proof file, statistics and the cause of an error.
 *
 * The calls that can fail return 0 on success and -1 on failure, with the
 * cause in tarvik_error.
 */
#ifndef TARVIK_TARVIK_H
#define TARVIK_TARVIK_H

#include <stdint.h>

#include "tarvik/ipasir.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, e.g. "1.0.0". */
TARVIK_API const char *tarvik_version(void);

/* Each later solve ends with 0 after this many seconds of processor time
 * of the thread that calls it (counted from the start of that solve);
 * other threads and other processes do not count. 0 removes the limit;
 * a negative or NaN value is refused. */
TARVIK_API int tarvik_set_time_limit(void *solver, double seconds);

/* The engine's switches by name (each is 1, on, by default):
 *   "double-lookahead" 0/1  adaptive double lookahead
 *   "local-learning"   0/1  hyper-binary resolvents of the lookahead
 *   "necessary"        0/1  literals implied by both values of a variable
 *   "jump-depth"   -1..16   top levels walked in the order of their turns
 *                           against the direction heuristic (-1, the
 *                           default: by the problem's size; 0: none)
 * They may be changed between solves. An unknown name or a value out of
 * range is refused. */
TARVIK_API int tarvik_set_option(void *solver, const char *name, int value);
TARVIK_API int tarvik_get_option(void *solver, const char *name, int *value);

/* Blocks sized from the problem beyond this many bytes are refused, and so
 * is the solve that needs them (0: no bound of the solver's own). */
TARVIK_API int tarvik_set_memory_limit(void *solver, uint64_t bytes);

/* Writes a DRAT proof to the file at path (created or truncated), as text
 * (binary 0) or in the binary format (binary 1). Only before the first
 * solve. The file receives the steps of every later solve: each lemma is
 * implied by the clauses added before it, so the whole file is a DRAT proof
 * against all the clauses ever added (in any order), and once a solve
 * without assumptions answers 20 it holds the empty clause: a refutation
 * of those clauses. A refutation under assumptions leaves its lemmas only.
 * The file is flushed at the end of each solve and closed by
 * ipasir_release; a write that fails ends that solve and every later one
 * with 0. */
TARVIK_API int tarvik_set_proof(void *solver, const char *path, int binary);

/* A counter of all the solves so far by name: "solves", "nodes" (values
 * tried), "leaves" (nodes refuted), "lookaheads", "failed_literals",
 * "necessary" (necessary assignments), "local_binaries" (hyper-binary
 * resolvents), "double_lookaheads", "double_failed", "max_depth" (deepest
 * stack of decisions), "learned" (clauses handed to the learn callback).
 * -1 for an unknown name. */
TARVIK_API int64_t tarvik_statistic(void *solver, const char *name);
/* The names above in order, index 0 first; NULL past the last. */
TARVIK_API const char *tarvik_statistic_name(int index);

/* The highest variable in the clauses given so far (the one being added
 * included) and in the assumptions of the solves so far. */
TARVIK_API int32_t tarvik_vars(void *solver);

/* Why the last call that failed failed: the last solve that returned 0 by
 * an error, or the last refused setting; "" when none did. An engine error
 * (memory, a problem beyond its indices) stays: every later solve returns 0
 * with it. */
TARVIK_API const char *tarvik_error(void *solver);

#ifdef __cplusplus
}
#endif

#endif

/*
 * The incremental interface of the SAT Competition's incremental track, as
 * libtarvik offers it over its lookahead engine. A solver is an opaque
 * handle; literals are nonzero DIMACS integers (v or -v for variable v).
 *
 * A solver is in one of three states: INPUT (after init, add or assume),
 * SAT (solve returned 10) and UNSAT (solve returned 20). val answers only
 * in SAT, failed only in UNSAT; elsewhere both return 0. Clauses may be
 * added after any solve, and the assumptions given before a solve hold for
 * that solve only. Two handles share nothing: they may be used one after
 * the other or each in a thread of its own (one thread per handle at a
 * time). Every function accepts a null handle and then does nothing.
 */
#ifndef TARVIK_IPASIR_H
#define TARVIK_IPASIR_H

#include <stdint.h>

#if defined(__GNUC__)
#define TARVIK_API __attribute__((visibility("default")))
#else
#define TARVIK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's name and version, "tarvik-lookahead 1.0.0". */
TARVIK_API const char *ipasir_signature(void);

/* A new solver in the INPUT state; NULL when memory ran out. */
TARVIK_API void *ipasir_init(void);

/* Frees the solver and closes its proof file; the handle is gone. */
TARVIK_API void ipasir_release(void *solver);

/* Adds a literal to the clause being built, or ends it with 0. */
TARVIK_API void ipasir_add(void *solver, int32_t lit_or_zero);

/* Assumes lit for the next solve only (0 is ignored). A solve that is
 * refused, as one called inside a clause is, drops its assumptions too. */
TARVIK_API void ipasir_assume(void *solver, int32_t lit);

/* 10: satisfiable, 20: unsatisfiable (under the assumptions), 0: stopped by
 * the terminate callback or the time limit, or an error (tarvik_error). */
TARVIK_API int ipasir_solve(void *solver);

/* In SAT: lit when it is true in the model, -lit when it is false; a
 * variable that no clause or assumption named is false. */
TARVIK_API int32_t ipasir_val(void *solver, int32_t lit);

/* In UNSAT: 1 when the assumption lit is among those the refutation
 * rests on (a set of assumptions that alone is refuted), else 0. */
TARVIK_API int ipasir_failed(void *solver, int32_t lit);

/* terminate(data) is polled often during each solve; a nonzero answer
 * ends the solve with 0. A null terminate removes it. */
TARVIK_API void ipasir_set_terminate(void *solver, void *data,
                                     int (*terminate)(void *data));

/* learn(data, clause) receives each clause the solver derives of at most
 * max_length literals, ended by 0 and valid during the call only. Each is
 * implied by the clauses added so far. A null learn removes it. */
TARVIK_API void ipasir_set_learn(void *solver, void *data, int max_length,
                                 void (*learn)(void *data, int32_t *clause));

#ifdef __cplusplus
}
#endif

#endif

// Diagnostics: dumps of literals, clauses and input clauses, and consistency
// checks of the cross-linked theory. No phase of a normal run calls them;
// tests use the checks as oracles (each returns the number of problems it
// printed, 0 for a consistent theory).
#pragma once

#include <cstdio>

#include "theory/theory.h"

// ------------------------------------------------------------------ dumps
// diagnostics/dump.cpp
void printLit(const Lit *L, FILE *f);
void printLitCls(const LitCls *y, FILE *f);
void printBClauses(const BinLitCls *head, FILE *f);
int cmp(const void *a, const void *b);
void printBinLitCls(const BinLitCls *h, FILE *f);
void printClause(const Clause *C, FILE *f);
void printTheory(const char *path); // null path: standard output
void printLits(const char *path);
void printParents(const Lit *L, FILE *f);
void printCLAUSELIST(const CLAUSELIST *cl, FILE *f);
void printCLAUSEARRAY(const int *lits, int len, FILE *f);
void printCLAUSELISTANDLEVELS(const CLAUSELIST *cl, FILE *f);
void printOriginalClause(const Clause *C, FILE *f);

// ----------------------------------------------------------------- checks
// diagnostics/check.cpp
int checkLitClauseNums();
int checkClauses();
int checkHashTable();
int checkClauseLens(const char *label, int n);
int printfalseClauses(); // number of falsified input clauses found

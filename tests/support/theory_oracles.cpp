// Oracle checks of a preprocessed theory; see theory_oracles.h.
#include "support/theory_oracles.h"

#include <sstream>

#include "driver/driver.h"
#include "inference/inference.h"
#include "theory/theory.h"

// Tries every y between two active literals x and z, so the work grows with the cube of NLITS and
// suits small theories only. y itself may be inactive. The pair (x, z) is also demanded when z is
// x or its complement.
std::string closureProblems() {
  std::ostringstream s;
  for (int x = 0; x < NLITS; x++) {
    if (!isActiveLit(&THELITS[x])) continue;
    for (int y = 0; y < NLITS; y++) {
      if (!haveBclause(x, y)) continue;
      for (int z = 0; z < NLITS; z++) {
        if (!isActiveLit(&THELITS[z]) || !haveBclause(y ^ 1, z)) continue;
        if (haveBclause(x, z)) continue;
        s << "stored (" << indexToDimacs(x) << " " << indexToDimacs(y)
          << ") and (" << indexToDimacs(y ^ 1) << " " << indexToDimacs(z)
          << ") but not (" << indexToDimacs(x) << " " << indexToDimacs(z)
          << ")\n";
      }
    }
  }
  return s.str();
}

// Truth of literal index i under file model m (bit v-1 for file variable v).
static bool holds(int i, uint32_t m) {
  // orig_varnum gives the file variable counted from 0, and an odd index is the positive literal.
  // If orig_varnum[2] is 3, index 5 holds when bit 3 of m is set and index 4 when it is clear.
  int fileVar = orig_varnum[i / 2];
  return (((m >> fileVar) & 1u) != 0) == ((i & 1) != 0);
}

static std::string dimacsText(int i) {
  return std::to_string(indexToDimacs(i)) + "[file " +
         std::to_string((i & 1 ? 1 : -1) * (orig_varnum[i / 2] + 1)) + "]";
}

// Works in two passes over file assignments. The first checks that each stored fact holds in the
// input's models, and names the fact that fails; the second rebuilds the reduced theory as
// constraints and compares its models with the input's, which also finds constraints that were
// lost.
std::string soundnessProblems(const Cnf &cnf, int nvars) {
  std::ostringstream s;
  std::vector<uint32_t> models = allModels(cnf, nvars);
  if (CONTRADICTION.flag) {
    if (!models.empty())
      s << "refuted, but the input has " << models.size() << " models\n";
    return s.str();
  }
  std::vector<std::pair<int, int>> bits;
  // lo <= hi visits each unordered pair once, including a literal paired with itself.
  for (int hi = 0; hi < NLITS; hi++)
    for (int lo = 0; lo <= hi; lo++)
      if (haveBclause(lo, hi)) bits.push_back({lo, hi});
  for (uint32_t m : models) {
    for (auto [lo, hi] : bits)
      if (!holds(lo, m) && !holds(hi, m))
        s << "stored (" << dimacsText(lo) << " " << dimacsText(hi)
          << ") false in model " << m << "\n";
    for (int i = 0; i < NLITS; i++) {
      if (THELITS[i].value == 2 && !holds(i, m))
        s << "true literal " << dimacsText(i) << " false in model " << m
          << "\n";
      int r = findEqRoot(&THELITS[i])->index;
      if (holds(i, m) != holds(r, m))
        s << "equivalence " << dimacsText(i) << " = " << dimacsText(r)
          << " fails in model " << m << "\n";
    }
  }
  // Value 2 means true, so a literal and its complement must hold 2 and 0, or 1 and 1. A bad pair
  // is reported twice, once from each side.
  for (int i = 0; i < NLITS; i++)
    if (THELITS[i].value + THELITS[i ^ 1].value != 2)
      s << "literal " << dimacsText(i) << " and its complement disagree\n";
  // The reduced theory, as constraints over the file's variables.
  std::vector<int> trueLits, eqFrom, eqTo;
  std::vector<std::vector<int>> clauses;
  for (int i = 0; i < NLITS; i++) {
    if (THELITS[i].value == 2) trueLits.push_back(i);
    int r = findEqRoot(&THELITS[i])->index;
    // A replaced literal is tied to its representative by an equality, which carries the meaning
    // of clauses now written with the representative alone.
    if (r != i) {
      eqFrom.push_back(i);
      eqTo.push_back(r);
    }
  }
  for (int k = 0; k < NCLAUSES; k++) {
    Clause *C = &THECLAUSES[k];
    if (!C->active) continue;
    std::vector<int> c;
    // The list ends in a node whose next is null and which holds no literal. An active clause with
    // no literals would make every assignment fail below.
    for (ClsLit *x = C->lits.next; x->next; x = x->next)
      c.push_back(x->lit->index);
    clauses.push_back(c);
  }
  // Pairs with an inactive literal are left out on purpose: the values, equivalences and remaining
  // clauses must imply them, and the comparison below shows it if they do not.
  for (auto [lo, hi] : bits)
    if (isActiveLit(&THELITS[lo]) && isActiveLit(&THELITS[hi]))
      clauses.push_back({lo, hi});
  std::vector<uint8_t> isModel((size_t)1 << nvars, 0);
  for (uint32_t m : models) isModel[m] = 1;
  int wrong = 0;
  for (uint32_t m = 0; m < (1u << nvars); m++) {
    bool ok = true;
    for (int i : trueLits) ok = ok && holds(i, m);
    for (size_t k = 0; ok && k < eqFrom.size(); k++)
      ok = holds(eqFrom[k], m) == holds(eqTo[k], m);
    for (size_t k = 0; ok && k < clauses.size(); k++) {
      bool sat = false;
      for (int i : clauses[k]) sat = sat || holds(i, m);
      ok = sat;
    }
    // wrong grows only on a mismatch, because && stops before it otherwise; the first five
    // mismatches are printed.
    if (ok != (isModel[m] != 0) && wrong++ < 5)
      s << "assignment " << m
        << (ok ? " satisfies the reduced theory but not the input\n"
               : " is a model of the input but falsifies the reduced "
                 "theory\n");
  }
  return s.str();
}

"""Tarvik's SAT solver from Python: the lookahead engine of libtarvik.

A complete example::

    import tarvik

    with tarvik.Solver() as s:
        s.add_clause([1, 2])          # x1 or x2
        s.add_clause([-1, 2])         # not x1 or x2
        assert s.solve() == 10        # satisfiable
        print(s.model())              # [-1, 2] or [1, 2]: the true literals
        assert s.solve(assumptions=[-2]) == 20
        print(s.failed())             # [-2]: the assumptions refuted
        s.add_clause([-2])            # clauses may come after a solve
        assert s.solve(time=10.0) == 20

solve returns 10 (satisfiable), 20 (unsatisfiable under the assumptions)
or 0 (the time limit or another stop ended it), as IPASIR's solve does.
Literals are nonzero integers: v or -v for variable v.

The module is ctypes over the shared library libtarvik: no build step.
It looks for the library

1. at the path in the environment variable TARVIK_LIBRARY (for a build
   tree: TARVIK_LIBRARY=build/release/libtarvik.so.1), else
2. where cmake --install put it beside this module, else
3. by ctypes.util.find_library("tarvik") (the linker's search path).
"""

import ctypes
import ctypes.util
import math
import operator
import os

__all__ = ["Solver", "TarvikError", "signature", "version"]

SATISFIABLE = 10
UNSATISFIABLE = 20
UNKNOWN = 0


class TarvikError(RuntimeError):
    """A call the solver refused, or a solve ended by an error."""


def _library_paths():
    path = os.environ.get("TARVIK_LIBRARY")
    if path:
        yield path
        return
    try:
        from . import _location

        here = os.path.dirname(os.path.abspath(__file__))
        yield os.path.normpath(os.path.join(here, _location.LIBRARY))
    except ImportError:
        pass
    found = ctypes.util.find_library("tarvik")
    if found:
        yield found


def _load():
    tried = []
    for path in _library_paths():
        try:
            return ctypes.CDLL(path)
        except OSError as e:
            tried.append(str(e))
    raise ImportError(
        "tarvik: libtarvik not found (set TARVIK_LIBRARY to its path): "
        + ("; ".join(tried) if tried else "not on the linker's search path")
    )


_lib = _load()
_P = ctypes.c_void_p
_I32 = ctypes.c_int32
for _name, _res, _args in [
    ("ipasir_signature", ctypes.c_char_p, []),
    ("ipasir_init", _P, []),
    ("ipasir_release", None, [_P]),
    ("ipasir_add", None, [_P, _I32]),
    ("ipasir_assume", None, [_P, _I32]),
    ("ipasir_solve", ctypes.c_int, [_P]),
    ("ipasir_val", _I32, [_P, _I32]),
    ("ipasir_failed", ctypes.c_int, [_P, _I32]),
    ("tarvik_version", ctypes.c_char_p, []),
    ("tarvik_set_time_limit", ctypes.c_int, [_P, ctypes.c_double]),
    ("tarvik_set_option", ctypes.c_int, [_P, ctypes.c_char_p, ctypes.c_int]),
    (
        "tarvik_get_option",
        ctypes.c_int,
        [_P, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)],
    ),
    ("tarvik_set_memory_limit", ctypes.c_int, [_P, ctypes.c_uint64]),
    ("tarvik_set_proof", ctypes.c_int, [_P, ctypes.c_char_p, ctypes.c_int]),
    ("tarvik_statistic", ctypes.c_int64, [_P, ctypes.c_char_p]),
    ("tarvik_statistic_name", ctypes.c_char_p, [ctypes.c_int]),
    ("tarvik_vars", _I32, [_P]),
    ("tarvik_error", ctypes.c_char_p, [_P]),
]:
    _fn = getattr(_lib, _name)
    _fn.restype = _res
    _fn.argtypes = _args

_INT32_MAX = 2**31 - 1


def signature():
    """The library's IPASIR signature, e.g. 'tarvik-lookahead 1.0.0'."""
    return _lib.ipasir_signature().decode()


def version():
    """The library's version, e.g. '1.0.0'."""
    return _lib.tarvik_version().decode()


def _c_string(what, text, path=False):
    """text as the bytes of a C string: one with a NUL in it would be cut
    short there (another name, another file), so it is refused."""
    data = os.fsencode(text) if path else text.encode()
    if b"\0" in data:
        raise ValueError("tarvik: %s with a NUL character: %r" % (what, text))
    return data


def _literal(lit):
    if isinstance(lit, bool):
        raise TypeError("tarvik: a literal is an int, not %r" % (lit,))
    try:
        lit = operator.index(lit)  # ints and integer types such as numpy's
    except TypeError:
        raise TypeError("tarvik: a literal is an int, not %r" % (lit,)) from None
    if lit == 0 or not -_INT32_MAX <= lit <= _INT32_MAX:
        raise ValueError("tarvik: a literal is a nonzero 32-bit int, not %d" % lit)
    return lit


class Solver:
    """One solver: clauses, then solves, more clauses, more solves.

    Solver(clauses) adds the clauses (lists of literals) at once. Use it as
    a context manager (with tarvik.Solver() as s: ...) or call close(); a
    closed solver refuses every call. Each Solver owns its state: several
    may be used one after the other or in threads of their own.
    """

    def __init__(self, clauses=()):
        self._h = _lib.ipasir_init()
        if not self._h:
            raise MemoryError("tarvik: no memory for a solver")
        self._answer = None
        self._assumed = []
        for clause in clauses:
            self.add_clause(clause)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        self.close()

    def close(self, _release=_lib.ipasir_release):
        """Frees the solver (and closes its proof file)."""
        h = getattr(self, "_h", None)
        if h:
            self._h = None
            _release(h)

    def _handle(self):
        if not self._h:
            raise ValueError("tarvik: the solver is closed")
        return self._h

    def _error(self):
        return os.fsdecode(_lib.tarvik_error(self._h))  # it may quote a path

    def _check(self, status):
        if status != 0:
            raise TarvikError(self._error())

    def add_clause(self, lits):
        """Adds the clause of the literals in lits (no 0 among them)."""
        h = self._handle()
        lits = [_literal(l) for l in lits]  # all checked before any goes in
        for l in lits:
            _lib.ipasir_add(h, l)
        _lib.ipasir_add(h, 0)
        self._answer = None

    def solve(self, assumptions=(), time=None):
        """10 (satisfiable), 20 (unsatisfiable) or 0 (stopped).

        assumptions: literals that hold for this solve only. time: at most
        this many seconds (a number above 0) of processor time of the
        calling thread for this solve (None: no limit). An error of the
        solver raises TarvikError.
        """
        h = self._handle()
        assumed = [_literal(l) for l in assumptions]
        if time is not None:
            time = float(time)
            if not time > 0 or math.isinf(time):
                raise ValueError("tarvik: time is a number of seconds above 0, not %r" % time)
            self._check(_lib.tarvik_set_time_limit(h, time))
        for l in assumed:
            _lib.ipasir_assume(h, l)
        try:
            r = _lib.ipasir_solve(h)
            # read before the limit goes: a setting clears the solve's error
            error = self._error() if r == UNKNOWN else ""
        finally:
            if time is not None:
                _lib.tarvik_set_time_limit(h, 0.0)
        self._answer = r
        self._assumed = assumed
        if error:
            raise TarvikError(error)
        return r

    def model(self):
        """After 10: the true literals, one per variable 1 .. vars()."""
        h = self._handle()
        if self._answer != SATISFIABLE:
            raise ValueError("tarvik: model() follows a satisfiable solve")
        return [_lib.ipasir_val(h, v) for v in range(1, _lib.tarvik_vars(h) + 1)]

    def val(self, lit):
        """After 10: lit when it is true in the model, -lit when false (a
        variable that no clause or assumption named is false)."""
        h = self._handle()
        if self._answer != SATISFIABLE:
            raise ValueError("tarvik: val() follows a satisfiable solve")
        return _lib.ipasir_val(h, _literal(lit))

    def failed(self):
        """After 20: the assumptions the refutation rests on, in order.

        Empty when the clauses alone are unsatisfiable.
        """
        h = self._handle()
        if self._answer != UNSATISFIABLE:
            raise ValueError("tarvik: failed() follows an unsatisfiable solve")
        out, seen = [], set()
        for l in self._assumed:
            if l not in seen and _lib.ipasir_failed(h, l):
                out.append(l)
            seen.add(l)
        return out

    def vars(self):
        """The highest variable in the clauses and assumptions so far."""
        return _lib.tarvik_vars(self._handle())

    def set_option(self, name, value):
        """An engine switch: double-lookahead, local-learning, necessary
        (0 or 1), jump-depth (-1 .. 16); see tarvik/tarvik.h."""
        name = _c_string("an option name", name)
        self._check(_lib.tarvik_set_option(self._handle(), name, int(value)))

    def option(self, name):
        """An engine switch's value."""
        value = ctypes.c_int()
        name = _c_string("an option name", name)
        self._check(_lib.tarvik_get_option(self._handle(), name, ctypes.byref(value)))
        return value.value

    def set_memory_limit(self, nbytes):
        """Blocks sized from the problem beyond nbytes are refused (0: none)."""
        self._check(_lib.tarvik_set_memory_limit(self._handle(), int(nbytes)))

    def set_proof(self, path, binary=False):
        """A DRAT proof of every later solve into the file at path; before
        the first solve only. See tarvik/tarvik.h for what it covers."""
        path = _c_string("a proof file's path", path, path=True)
        self._check(_lib.tarvik_set_proof(self._handle(), path, int(binary)))

    def stats(self):
        """The counters of all the solves so far, by name."""
        h = self._handle()
        out, k = {}, 0
        while True:
            name = _lib.tarvik_statistic_name(k)
            if name is None:
                return out
            out[name.decode()] = _lib.tarvik_statistic(h, name)
            k += 1

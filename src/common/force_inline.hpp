#pragma once
// TEM_FORCE_INLINE declares an inline function that is expanded at every call, whichever
// compiler builds it. It is for the few small routines called once per cell and term in
// the innermost loops, where a call (its arguments and results passed through memory and
// the loop's registers saved round it) costs about as much as the routine's own
// arithmetic; the compilers' own inlining limits disagree on such routines, so the speed
// of a run would otherwise depend on the compiler. Expanding a routine does not change
// its arithmetic: the results are the same bytes.
#if defined(__GNUC__) || defined(__clang__)
#define TEM_FORCE_INLINE inline __attribute__((always_inline))
#else
#define TEM_FORCE_INLINE inline
#endif

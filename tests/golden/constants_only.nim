
import
  std/typetraits, preserves

proc one*[E = void](): Preserve[E] =
  ## ``1``
  toPreserve(1, E)

proc minus*[E = void](): Preserve[E] =
  ## ``-5``
  toPreserve(-5, E)

proc hello*[E = void](): Preserve[E] =
  ## ``<<lit>hello>``
  symbol[E]("hello")

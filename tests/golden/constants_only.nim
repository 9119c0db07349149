
import
  std/typetraits, preserves

proc one*[E = void](): Preserve[E] =
  ## ``1``
  1

proc minus*[E = void](): Preserve[E] =
  ## ``-5``
  -5

proc hello*[E = void](): Preserve[E] =
  ## ``<<lit>hello>``
  symbol[E]("hello")

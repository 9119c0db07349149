
import
  std/typetraits, preserves

type
  Value*[E = void] = Preserve[E] ## ``any``
  Again*[E = void] = Preserve[E] ## ``any``
proc zero*[E = void](): Preserve[E] =
  ## ``0``
  toPreserve(0, E)

proc name*[E = void](): Preserve[E] =
  ## ``<<lit>n>``
  symbol[E]("n")

proc `$`*[E](x: Value[E] | Again[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Value[E] | Again[E]): seq[byte] =
  encode(toPreserve(x, E))

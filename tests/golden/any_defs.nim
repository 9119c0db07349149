
import
  std/typetraits, preserves

type
  Value*[E = void] = Preserve[E] ## ``any``
  Other*[E = void] = Preserve[E] ## ``any``
  Third*[E = void] = Preserve[E] ## ``any``
proc `$`*[E](x: Value[E] | Other[E] | Third[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Value[E] | Other[E] | Third[E]): seq[byte] =
  encode(toPreserve(x, E))

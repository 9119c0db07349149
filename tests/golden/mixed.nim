
import
  std/typetraits, preserves

type
  Value*[E = void] = Preserve[E] ## ``any``
  Again*[E = void] = Preserve[E] ## ``any``
proc `$`*[E](x: Value[E] | Again[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Value[E] | Again[E]): seq[byte] =
  encode(toPreserve(x, E))


import
  std/typetraits, preserves

type
  Anything*[E = void] = Preserve[E] ## ``any``
proc `$`*[E](x: Anything[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Anything[E]): seq[byte] =
  encode(toPreserve(x, E))

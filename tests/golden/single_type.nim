
import
  std/typetraits, preserves

type
  Anything*[E = void] = Preserve[E] ## ``any``
proc answer*[E = void](): Preserve[E] =
  ## ``42``
  toPreserve(42, E)

proc `$`*[E](x: Anything[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Anything[E]): seq[byte] =
  encode(toPreserve(x, E))

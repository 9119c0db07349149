
import
  std/typetraits, preserves

type
  Point*[E = void] = Preserve[E] ## ``any``
  Shape*[E = void] = Preserve[E] ## ``any``
  FooBar*[E = void] = Preserve[E] ## ``any``
  Foo*[E = void] = Preserve[E] ## ``any``
  A1*[E = void] = Preserve[E] ## ``any``
  ZZ*[E = void] = Preserve[E] ## ``any``
  V2Point*[E = void] = Preserve[E] ## ``any``
proc `$`*[E](x: Point[E] | Shape[E] | FooBar[E] | Foo[E] | A1[E] | ZZ[E] |
    V2Point[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Point[E] | Shape[E] | FooBar[E] | Foo[E] | A1[E] | ZZ[E] |
    V2Point[E]): seq[byte] =
  encode(toPreserve(x, E))

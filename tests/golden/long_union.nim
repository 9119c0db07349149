
import
  std/typetraits, preserves

type
  Message*[E = void] = Preserve[E] ## ``any``
  Request*[E = void] = Preserve[E] ## ``any``
  Response*[E = void] = Preserve[E] ## ``any``
  Notification*[E = void] = Preserve[E] ## ``any``
  Subscription*[E = void] = Preserve[E] ## ``any``
  Acknowledgement*[E = void] = Preserve[E] ## ``any``
  Heartbeat*[E = void] = Preserve[E] ## ``any``
  Shutdown*[E = void] = Preserve[E] ## ``any``
proc `$`*[E](x: Message[E] | Request[E] | Response[E] | Notification[E] |
    Subscription[E] |
    Acknowledgement[E] |
    Heartbeat[E] |
    Shutdown[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Message[E] | Request[E] | Response[E] | Notification[E] |
    Subscription[E] |
    Acknowledgement[E] |
    Heartbeat[E] |
    Shutdown[E]): seq[byte] =
  encode(toPreserve(x, E))

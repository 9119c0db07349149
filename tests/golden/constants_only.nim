
import
  std/typetraits, preserves

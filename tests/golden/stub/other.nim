## A stand-in for a module that a golden schema refers to.

type
  Thing* = object

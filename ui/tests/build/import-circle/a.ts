// A small circle for the import check: a -> b -> c -> a, the last step a type-only import.
import type { B } from "./b";
import "react";

export type A = { b: B };

import type { A } from "../a";
import { leaf } from "../leaf";

export const c: A | null = leaf;

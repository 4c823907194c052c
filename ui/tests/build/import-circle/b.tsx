import { c } from "./c";

export type B = typeof c;

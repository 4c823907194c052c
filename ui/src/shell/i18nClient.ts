// The shell's text lookup: the interface-language module under the names the shell uses.
export * from "../i18n";

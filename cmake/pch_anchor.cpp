// An empty unit: the target that owns a shared precompiled header needs one source to build it.

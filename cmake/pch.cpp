// The unit that builds a precompiled header; it has nothing of its own.

"""CMakePresets.json read as CMake reads it, for what the scripts need to
know of it: the presets of a kind, a field as a preset inherits it, and
where a configure preset builds.

A field a preset does not set comes from the presets it inherits, the first
of them first, each with its own ancestors before the next (as CMake does).
"""


def by_name(presets, kind):
    return {preset["name"]: preset for preset in presets.get(kind, [])}


def visible_names(presets, kind):
    """The names of the presets of `kind` ("configurePresets", ...) that a
    user can choose: all but the hidden ones, which only others inherit."""
    return [preset["name"] for preset in presets.get(kind, []) if not preset.get("hidden")]


def _chain(presets_of_kind, name, seen=None):
    """The preset `name` and its ancestors, in the order CMake looks up an
    inherited field."""
    seen = set() if seen is None else seen
    if name in seen:
        return []
    seen.add(name)
    if name not in presets_of_kind:
        raise ValueError(f"no preset {name}")
    preset = presets_of_kind[name]
    inherits = preset.get("inherits", [])
    if isinstance(inherits, str):
        inherits = [inherits]
    chain = [preset]
    for parent in inherits:
        chain += _chain(presets_of_kind, parent, seen)
    return chain


def inherited(presets, kind, name, *keys):
    """The value at keys (an object's field, its field...) of that preset or
    the first of its ancestors that sets it; None where none does."""
    for preset in _chain(by_name(presets, kind), name):
        value = preset
        for key in keys:
            value = value.get(key) if isinstance(value, dict) else None
        if value is not None:
            return value
    return None


def binary_dir(presets, name):
    """Where configure preset `name` builds, from the source folder: every
    configure preset builds in build/${presetName} (scripts/tests/test_presets.py
    holds CMakePresets.json to it)."""
    if name not in by_name(presets, "configurePresets"):
        raise ValueError(f"no configure preset {name}")
    return f"build/{name}"

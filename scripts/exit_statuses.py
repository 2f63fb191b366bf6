"""How every check ends, by automake's test protocol, which CTest's
SKIP_RETURN_CODE follows: passed, failed, skipped (what the check needs
cannot be had here) or broken (the check could not be set up, or was called
wrongly; a "hard error")."""

PASSED = 0
FAILED = 1
SKIPPED = 77
BROKEN = 99

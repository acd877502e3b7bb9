// Builds the test executables' shared precompiled header (see zz_test_pch).

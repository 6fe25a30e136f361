# help2man writes a heading as one quoted roff argument; quotes inside it
# (from a help line such as: Options ("--opt V"):) must become \(dq.
/^\.S[SH] ".*"$/{
s/"/\\(dq/g
s/^\(\.S[SH] \)\\(dq/\1"/
s/\\(dq$/"/
}

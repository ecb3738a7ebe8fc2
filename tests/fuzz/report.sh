# Shared by ci.sh and run.sh: report_findings DIR lists what the targets
# saved in DIR (crashes, time-outs, memory blow-ups) and fails when there is
# anything.
report_findings() {
    if [ -n "$(ls -A "$1" 2>/dev/null)" ]; then
        echo "Fuzzing findings (reproduce with VX_FUZZ_SHOW=1 BUILD/fuzz_session FILE):"
        ls -l "$1"
        return 1
    fi
    return 0
}

"""A bounded libFuzzer campaign (ASan and UBSan) on the plain path forms, POSIX and
Windows: against a model of names over a root (".." takes the last name and stays
at the root), at every output capacity, plain twice equal to plain once, never
above the given root, and up then down by the last name back where it began.
Runs in the hosted configuration only, for a few seconds;
tests/fuzz/run_fuzz_path.sh runs a longer one by hand (run_fuzz_path.sh 1800)."""
import shutil

import pytest

import fuzzcampaign

SECONDS = 10


@fuzzcampaign.hostedonly
@pytest.mark.skipif(not shutil.which("clang++"), reason="clang++ is not installed")
def test_path_fuzz_campaign_finds_nothing(tmp_path):
    status, log, found = fuzzcampaign.run("tests/fuzz/run_fuzz_path.sh", SECONDS, tmp_path,
                                          timeout=SECONDS + 240)
    assert status == 0 and not found, log[-4000:]
    assert "Done" in log and "stat::number_of_executed_units" in log

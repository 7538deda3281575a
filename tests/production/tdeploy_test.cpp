// The recipes under deploy/ run as shipped: GNU parallel for real over shards, and
// the Kubernetes Job's command line run as its pods would run it, each compared
// byte for byte with a plain local run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using orvtest::RunCommand;
using orvtest::TCommandResult;

std::map<std::string, std::string> FolderBytes(const std::string& inFolder)
{
    std::map<std::string, std::string> theFiles;
    for (const fs::directory_entry& theEntry : fs::directory_iterator(inFolder))
        if (theEntry.is_regular_file()) theFiles[theEntry.path().filename().string()] = orvtest::ReadFileBytes(theEntry.path());
    return theFiles;
}

class DeployTest : public ::testing::Test {
protected:
    // A small set under inRoot/set, its plan at inRoot/plan.tsv and a plain run into inRoot/local.
    void MakeProduction(const std::string& inRoot)
    {
        fs::create_directories(inRoot + "/set");
        for (int i = 1; i <= 9; ++i) orvtest::WriteSimplePdf(inRoot + "/set/f" + std::to_string(i) + ".pdf", 1 + i % 3);
        TCommandResult theResult = RunCommand({orvtest::OrvelleBinary(), "produce", "plan", inRoot + "/set", "--prefix", "DEP",
                                               "--digits", "6", "-o", inRoot + "/plan.tsv", "--quiet"});
        ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        theResult = RunCommand({orvtest::OrvelleBinary(), "produce", "run", inRoot + "/plan.tsv", "--out", inRoot + "/local",
                                "-j", "4", "--quiet"});
        ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
        theResult = RunCommand({orvtest::OrvelleBinary(), "produce", "assemble", inRoot + "/plan.tsv", "--out",
                                inRoot + "/local", "--quiet"});
        ASSERT_EQ(theResult.mExitCode, 0) << theResult.mStderr;
    }
    orvtest::TTempDir mDir;
};

TEST_F(DeployTest, GnuParallelRecipeGivesTheLocalRunsBytes)
{
    const std::string theRoot = mDir.File("with blank");
    MakeProduction(theRoot);
    const TCommandResult theRun =
        RunCommand({"env", "ORVELLE=" + orvtest::OrvelleBinary(), std::string(ORV_SOURCE_DIR) + "/deploy/parallel/produce-parallel",
                    theRoot + "/plan.tsv", theRoot + "/parallel", "3"});
    ASSERT_EQ(theRun.mExitCode, 0) << theRun.mStdout << theRun.mStderr;
    const std::map<std::string, std::string> theLocal = FolderBytes(theRoot + "/local");
    EXPECT_EQ(theLocal.size(), 9u + 3u);
    EXPECT_EQ(FolderBytes(theRoot + "/parallel"), theLocal);
    EXPECT_EQ(RunCommand({std::string(ORV_SOURCE_DIR) + "/deploy/parallel/produce-parallel", "p"}).mExitCode, 2);
}

TEST_F(DeployTest, KubernetesIndexedJobRunsAsThePodsWould)
{
    const std::string theScript =
        "import sys, yaml\n"
        "job = yaml.safe_load(open(sys.argv[1]))\n"
        "spec = job['spec']\n"
        "pod = spec['template']['spec']\n"
        "c = pod['containers'][0]\n"
        "print(job['kind'], spec['completionMode'], spec['completions'], spec['parallelism'], pod['restartPolicy'])\n"
        "print(c['volumeMounts'][0]['mountPath'], pod['volumes'][0]['persistentVolumeClaim']['claimName'] != '')\n"
        "print('\\n'.join(c['command']))\n";
    const TCommandResult theParsed =
        RunCommand({"python3", "-c", theScript, std::string(ORV_SOURCE_DIR) + "/deploy/kubernetes/produce-job.yaml"});
    ASSERT_EQ(theParsed.mExitCode, 0) << theParsed.mStderr;
    std::istringstream theLines(theParsed.mStdout);
    std::string theKind, theMode, theRestart, theMount, theClaim;
    int theCompletions = 0, theParallelism = 0;
    theLines >> theKind >> theMode >> theCompletions >> theParallelism >> theRestart >> theMount >> theClaim;
    EXPECT_EQ(theKind, "Job");
    EXPECT_EQ(theMode, "Indexed");
    EXPECT_EQ(theCompletions, theParallelism);
    EXPECT_EQ(theClaim, "True");
    std::vector<std::string> theCommand;
    for (std::string theWord; std::getline(theLines, theWord);)
        if (!theWord.empty()) theCommand.push_back(theWord);
    ASSERT_GE(theCommand.size(), 4u);
    EXPECT_EQ(theCommand[0], "orvelle");
    auto theCount = std::find(theCommand.begin(), theCommand.end(), "--shard-count");
    ASSERT_NE(theCount, theCommand.end());
    EXPECT_EQ(*(theCount + 1), std::to_string(theCompletions));

    // The pods: the same words, the volume at a folder of ours, one index each.
    const std::string theData = mDir.File("data");
    MakeProduction(theData);
    for (std::string& theWord : theCommand)
        if (theWord.rfind(theMount, 0) == 0) theWord = theData + theWord.substr(theMount.size());
    theCommand[0] = orvtest::OrvelleBinary();
    for (int theIndex = 0; theIndex < theCompletions; ++theIndex) {
        std::vector<std::string> theArgv = {"env", "JOB_COMPLETION_INDEX=" + std::to_string(theIndex)};
        theArgv.insert(theArgv.end(), theCommand.begin(), theCommand.end());
        const TCommandResult theRun = RunCommand(theArgv);
        ASSERT_EQ(theRun.mExitCode, 0) << theIndex << theRun.mStderr;
    }
    const std::string theOut = theCommand[std::find(theCommand.begin(), theCommand.end(), "--out") - theCommand.begin() + 1];
    const TCommandResult theAssemble =
        RunCommand({orvtest::OrvelleBinary(), "produce", "assemble", theData + "/plan.tsv", "--out", theOut, "--quiet"});
    ASSERT_EQ(theAssemble.mExitCode, 0) << theAssemble.mStderr;
    EXPECT_EQ(FolderBytes(theOut), FolderBytes(theData + "/local"));
}

}  // namespace

/*
 * Checks the audio environment's starting state, its shared seed counter, the clock-based seed
 * function, the application's creator table rows for the environment and the parameter collector,
 * and how a collector resolves its 'env' attribute. The collector tests use the root, env and
 * collector members that ParamRuntimeFixture provides. The one test that changes the static seed
 * counter puts the old value back at its end, so tests that run after it see the value they
 * started with.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CApplication.h"
#include "Core/CLoadSeed.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

TEST(CAudioEnv, NewEnvironmentHasInitialValues) {
  CAudioEnv env;
  EXPECT_EQ(env.sampleRate.load(), 44100.0);
  EXPECT_EQ(env.latency.load(), 0);
  EXPECT_EQ(env.timePosition.load(), 0.0);
  EXPECT_EQ(env.vizRate, 30.0);
  EXPECT_EQ(env.vizRateRequested, 30.0);
  EXPECT_EQ(env.blockEndTime.load(), 0.0);
  EXPECT_EQ(env.lockedChanges.load(), 0u);
  EXPECT_FALSE(env.isProcessing);
  // Trying the spin lock succeeds only when it starts free; the unlock that follows leaves it as
  // it was found.
  EXPECT_TRUE(OSSpinLockTry(&env.lock));
  OSSpinLockUnlock(&env.lock);
}

TEST(CAudioEnv, TakeSeedAdvancesByOneAndWraps) {
  // rndinit is static and shared by every environment, so it is saved here and restored at the end
  // of the test.
  const std::int32_t saved = CAudioEnv::rndinit.load();
  CAudioEnv::rndinit = INT32_MAX - 1;
  // takeSeed hands out the current value and then advances the counter: INT32_MAX - 1 is returned
  // and the counter becomes INT32_MAX, and the step after that wraps to INT32_MIN.
  EXPECT_EQ(CAudioEnv::takeSeed(), INT32_MAX - 1);
  EXPECT_EQ(CAudioEnv::takeSeed(), INT32_MAX);
  EXPECT_EQ(CAudioEnv::takeSeed(), INT32_MIN);  // negative seeds follow, as the signal module expects
  EXPECT_EQ(CAudioEnv::rndinit.load(), INT32_MIN + 1);
  CAudioEnv::rndinit = saved;
}

TEST(CLoadSeed, IsClockWithinCycleXorAddress) {
  struct Case {
    std::int64_t seconds, microseconds;
    std::uintptr_t address;
    std::int32_t seed;
  };
  // Expected seeds are (seconds mod 1000) * 1000000 + microseconds, XORed with the low 32 bits of
  // the address. For example, 5 s 123 µs gives 5000123, and 1005 s gives the same. Only 0x12345678
  // of the longer address enters the seed, and a zero clock with address 0xffffffff sets every
  // bit, which is -1.
  const Case cases[] = {
      {0, 0, 0, 0},
      {5, 123, 0, 5000123},
      {1005, 123, 0, 5000123},  // 1000 s later, same microsecond
      {999, 999999, 0, 999999999},
      {7, 1, 0x7ffd12345678ULL, std::int32_t(std::uint32_t(7000001) ^ 0x12345678u)},
      {1007, 1, 0x7ffd12345678ULL, std::int32_t(std::uint32_t(7000001) ^ 0x12345678u)},
      {0, 0, 0xffffffffULL, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(makeClockSeed(c.seconds, c.microseconds, c.address), c.seed) << c.seconds << " s " << c.microseconds;
}

// Because only the seconds within a 1000-second cycle count, equal microseconds and addresses 1000
// s apart collide, while a single second apart already differs.
TEST(CLoadSeed, SameMicrosecondAndAddressThousandSecondsApartGiveEqualSeeds) {
  const std::uintptr_t address = 0x7ffc0badf00dULL;
  for (std::int64_t s : {0LL, 17LL, 1699999999LL})
    EXPECT_EQ(makeClockSeed(s, 424242, address), makeClockSeed(s + 1000, 424242, address)) << s;
  EXPECT_NE(makeClockSeed(17, 424242, address), makeClockSeed(18, 424242, address));
}

TEST(CApplicationCreators, CreateAudioEnvironmentAndCollector) {
  const CApplication::CCreatorRow* envRow = nullptr;
  const CApplication::CCreatorRow* collectorRow = nullptr;
  // The creator table ends at a row whose create is null, so the scan stops there and keeps the
  // last row that matches each tag.
  for (const CApplication::CCreatorRow* row = CApplication::Creators; row->create; ++row) {
    if (std::string(row->tag) == "audio:audio-env") envRow = row;
    if (std::string(row->tag) == "audio:param-collector") collectorRow = row;
  }
  // Stops the test before a missing row is dereferenced.
  ASSERT_TRUE(envRow && collectorRow);
  CObject* env = envRow->create();
  CObject* collector = collectorRow->create();
  EXPECT_NE(dynamic_cast<CAudioEnv*>(env), nullptr);
  EXPECT_NE(dynamic_cast<CAudioParamCollector*>(collector), nullptr);
  // The objects come straight from the creators and nothing else holds them, so the test deletes
  // them itself.
  delete env;
  delete collector;
}

using CAudioParamCollectorInit = ParamRuntimeFixture;

TEST_F(CAudioParamCollectorInit, BindsTheEnvironmentNamedByEnv) {
  EXPECT_EQ(collector->getEnv(), env);
  EXPECT_EQ(collector->getDistributionCount(), 0);
  EXPECT_FALSE(collector->getRegistriesEnabled());
}

TEST_F(CAudioParamCollectorInit, FailsWithoutOrWithAWrongEnvironment) {
  struct Case {
    const char* env;
    const char* message;
  };
  // Three ways to fail: an empty name, a name that finds no object, and a name that finds the
  // fixture's collector, which is not an environment.
  const Case cases[] = {
      {"", "Object name attribute 'env' cannot be empty."},
      {"^nothing", "Name attribute 'env' refers to a non-existent object '^nothing'"},
      {"^param-collector", "Name attribute 'env' refers to object '^param-collector'"},
  };
  for (const Case& c : cases) {
    CEventParams attrs;
    attrs[CString("env")] = c.env;
    CAudioParamCollector* other = nullptr;
    // A failed build yields an error code that tests as true. Its text must also name the
    // collector's source as the place of failure.
    CErrorCode err = root->createChild(other, "audio:param-collector", "other", false, &attrs);
    ASSERT_TRUE(err) << c.env;
    const std::string text = lines(err);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_NE(text.find("Sources/Audio/CAudioParamCollector( "), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace qen::test

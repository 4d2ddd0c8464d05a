// Translations from several threads at once: the first load of a catalogue, new domains used for
// the first time, the resource-string chain while a domain is registered. Run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "catalogue_fixtures.h"
#include "i18n/gnugettext.h"
#include "i18n/translator.h"
#include "support/resstrings.h"

namespace {

constexpr int kThreads = 8;

class TranslationThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("LANG", "de_DE.UTF-8");
    program.Place("de", "default", i18ntest::CompiledCatalogue("de"));
    program.Place("de", "cport", i18ntest::CompiledCatalogue("cport"));
    StartTranslation(program.ProgramPath);
  }
  void TearDown() override { StopTranslation(); }

  // Runs body(thread index) on kThreads threads released together; counts the failed checks.
  template <class Body>
  int RunTogether(Body body) {
    std::latch start(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        failures += body(t);
      });
    }
    for (auto& thread : threads) thread.join();
    return failures.load();
  }

  i18ntest::TLocaleEnvironment env;
  i18ntest::TTempProgram program;
};

TEST_F(TranslationThreadsTest, FirstLookupsRaceForTheLoad) {
  const int failures = RunTogether([](int) {
    int bad = 0;
    for (int i = 0; i < 500; ++i) {
      bad += Translate(u"Unable to open com port") != u"Kann COM-Port nicht öffnen";
      bad += Translate(u"absent text\n") != u"absent text\r\n";
      bad += Translate(u"smile") != u"Lächeln \U0001F600";
    }
    return bad;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(MainTranslator()->FindOrAddDomain("default").IsLoaded());
}

TEST_F(TranslationThreadsTest, NewDomainsAndTheResourceChainFromManyThreads) {
  const int failures = RunTogether([](int t) {
    int bad = 0;
    if (t == 0) RegisterStringDomain("cport");
    for (int i = 0; i < 300; ++i) {
      // Each of four names is first used by two threads at once.
      TDomain& d = MainTranslator()->FindOrAddDomain("extra" + std::to_string(t % 4));
      bad += d.FindTranslation("Hello world") != "Hello world";
      bad += LoadResString(&SOperationAborted) != "Vorgang abgebrochen";
      // Translated by "cport" once it is registered, unchanged before.
      const std::u16string listError = TranslateResourceText(u"List index out of bounds (%d)");
      bad += listError != u"List index out of bounds (%d)" &&
             listError != u"Listenindex außerhalb des gültigen Bereichs (%d)";
      bad += Translate(u"Hello world") != u"Hallo Welt";
    }
    return bad;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(MainTranslator()->DomainCount(), 6u);  // default, cport, extra0..extra3
}

}  // namespace

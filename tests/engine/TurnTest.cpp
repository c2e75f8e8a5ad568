// The conversation turn: completing and echoing a phrase, choosing the reply, learning, failing.
#include "Turn.h"

#include "ChanceSource.h"
#include "TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace zelv::test;
using zelv::ChanceSource;
using zelv::Conversation;

const char* const kFallbacks[] = {"Немного непонятно...", "Не совсем поняла...", "Что-что?",
                                  "Не понимаю..."};

std::string reply(std::string_view utf8) {
    return cp(" Zelv: - ") + cp(utf8);
}

// Every reading of this clock gives the same time of day, so draws are known in advance.
ChanceSource fixedChance(std::uint32_t ms) {
    return ChanceSource([ms] { return ms; });
}

class TurnTest : public ::testing::Test {
protected:
    std::string path(int companion = 1) const {
        return folder.file("Zelv" + std::to_string(companion) + ".dat");
    }
    void store(const std::string& bytes, int companion = 1) const {
        writeBytes(path(companion), bytes);
    }
    std::string stored(int companion = 1) const { return readBytes(path(companion)); }

    // Reachable by the unprivileged user that the read-only case runs as.
    TempFolder folder = TempFolder::reachableByOthers();
    ChanceSource chance = fixedChance(0);
};

// Lines shared by several cases: «машина» stands twice in the first, once in the second.
const std::string kTwoCars = cp("Моя машина красная, машина быстрая.");
const std::string kOneCar = cp("Машина стоит тут.");
const std::string kWeather = cp("Погода хорошая.");
const std::string kWhichCar = cp("Какая у тебя машина?");

// ---------------------------------------------------------------------------------------------

struct CompletionCase {
    const char* name;
    std::string typed;
    std::string completed;
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.name;
}

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, AddsAFullStopUnlessTheLastByteIsASeparator) {
    EXPECT_EQ(zelv::completePhrase(GetParam().typed), GetParam().completed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Completion,
    ::testing::Values(
        CompletionCase{"Empty", "", "."}, CompletionCase{"EndsInLatinLetter", "hello", "hello."},
        CompletionCase{"EndsInCyrillicLetter", cp("Привет"), cp("Привет.")},
        CompletionCase{"EndsInDigit", "1", "1."}, CompletionCase{"EndsInTab", "a\t", "a\t."},
        CompletionCase{"EndsInQuote", "a\"", "a\"."}, CompletionCase{"EndsInSpace", "a ", "a "},
        CompletionCase{"EndsInFullStop", "a.", "a."}, CompletionCase{"EndsInComma", "a,", "a,"},
        CompletionCase{"EndsInHyphen", "a-", "a-"},
        CompletionCase{"EndsInOpeningBracket", "a(", "a("},
        CompletionCase{"EndsInClosingBracket", "a)", "a)"},
        CompletionCase{"EndsInColon", "a:", "a:"}, CompletionCase{"EndsInSemicolon", "a;", "a;"},
        CompletionCase{"EndsInQuestionMark", "a?", "a?"},
        CompletionCase{"EndsInExclamationMark", "a!", "a!"},
        CompletionCase{"OnlyASeparator", "?", "?"},
        CompletionCase{"SeparatorInsideOnly", "a.b", "a.b."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EchoLine, IsTheEchoPrefixAndTheCompletedPhrase) {
    EXPECT_EQ(zelv::echoLine(cp("Привет.")), cp(" - Привет."));
    EXPECT_EQ(zelv::echoLine("."), " - .");
}

TEST(ConversationSetUp, OnlyCompanionsOneToThree) {
    ChanceSource chance = fixedChance(0);
    EXPECT_THROW(Conversation(0, chance), std::out_of_range);
    EXPECT_THROW(Conversation(4, chance), std::out_of_range);
    EXPECT_EQ(Conversation(3, chance, "/some/folder").phraseFilePath(), "/some/folder/Zelv3.dat");
    EXPECT_EQ(Conversation(2, chance).phraseFilePath(), "Zelv2.dat");
}

// ---------------------------------------------------------------------------------------------
// Fallback replies: drawn without reseeding, from wherever the generator stands. Here it was
// reseeded and drawn once before, as a greeting does; the index of each reply was worked out
// from the generator's formula for that clock.

struct FallbackCase {
    const char* name;
    std::uint32_t clock;
    int firstReply;
    int secondReply;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class FallbackOnEmptyFile : public TurnTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackOnEmptyFile, LearnsThePhraseAndDrawsAFallback) {
    const FallbackCase& c = GetParam();
    store("");
    chance = fixedChance(c.clock);
    chance.reseed();
    chance.draw(4);
    Conversation conversation(1, chance, folder.path().string());

    EXPECT_EQ(conversation.Answer(cp("Привет.")), reply(kFallbacks[c.firstReply]));
    EXPECT_EQ(conversation.lastReply(), cp(kFallbacks[c.firstReply]));
    EXPECT_EQ(conversation.bestScore(), 0);
    EXPECT_EQ(stored(), cp("Привет.\r\n"));

    // Now stored, the phrase is found and not learned again; it cannot answer itself.
    EXPECT_EQ(conversation.Answer(cp("Привет.")), reply(kFallbacks[c.secondReply]));
    EXPECT_EQ(stored(), cp("Привет.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Table, FallbackOnEmptyFile,
                         ::testing::Values(FallbackCase{"Clock0", 0, 0, 3},
                                           FallbackCase{"Clock4", 4, 1, 0},
                                           FallbackCase{"Clock2", 2, 2, 2},
                                           FallbackCase{"Clock1", 1, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

struct NameCase {
    const char* name;
    int companion;
    const char* question;
    const char* answer;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class NameQuestion : public TurnTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameQuestion, GetsTheNameLineOverAChosenLineAndIsLearned) {
    const NameCase& c = GetParam();
    // This line shares «тебя» and «зову» with the first question, so the scan chooses it.
    const std::string before = cp("Тебя зовут красиво.\r\n");
    store(before, c.companion);
    Conversation conversation(c.companion, chance, folder.path().string());
    EXPECT_EQ(conversation.Answer(cp(c.question)), reply(c.answer));
    EXPECT_EQ(conversation.lastReply(), cp(c.answer));
    EXPECT_EQ(stored(c.companion), before + cp(c.question) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameQuestion,
    ::testing::Values(NameCase{"Vika", 1, "Как тебя зовут?", "Меня зовут Вика."},
                      NameCase{"Jessie", 2, "КАК ТВОЕ ИМЯ?", "Меня зовут Джесси."},
                      NameCase{"Samantha", 3, "как тебя зовут?", "Меня зовут Саманта."},
                      NameCase{"SamanthaOtherQuestion", 3, "Как твое имя?", "Меня зовут Саманта."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TurnTest, NameQuestionWithoutQuestionMarkIsCompletedAndIsNotOne) {
    store("");
    Conversation conversation(1, chance, folder.path().string());
    const std::string phrase = zelv::completePhrase(cp("как тебя зовут"));
    ASSERT_EQ(phrase, cp("как тебя зовут."));
    // Seed 0 steps to 1, whose draw(4) is 0.
    EXPECT_EQ(conversation.Answer(phrase), reply(kFallbacks[0]));
    EXPECT_EQ(stored(), cp("как тебя зовут.\r\n"));
}

// ---------------------------------------------------------------------------------------------

TEST_F(TurnTest, BestScoringLineIsTheReply) {
    const std::string before =
        cp("Я люблю кошек.\r\n") + kOneCar + "\r\n" + kTwoCars + "\r\n" + kWeather + "\r\n";
    store(before);
    Conversation conversation(1, chance, folder.path().string());
    EXPECT_EQ(conversation.Answer(kWhichCar), cp(" Zelv: - ") + kTwoCars);
    EXPECT_EQ(conversation.lastReply(), kTwoCars);
    EXPECT_EQ(conversation.bestScore(), 2);
    EXPECT_EQ(stored(), before + kWhichCar + "\r\n");
}

// A file large enough for a second thread, when no thread can be started: the turn's own thread
// scans every part, and the reply is the one a single pass gives.
TEST_F(TurnTest, ScanWithoutTheSecondThreadItCouldNotStart) {
    std::string before;
    for (int i = 0; i < 200; ++i) {
        before += (i == 150 ? kTwoCars : i % 2 == 0 ? kOneCar : kWeather) + "\r\n";
    }
    store(before);
    int attempts = 0;
    zelv::ScanOptions options;
    options.parallelFrom = 0;
    options.partSize = 100;
    options.startThread = [&attempts](std::function<void()>) -> std::thread {
        ++attempts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    Conversation conversation(1, chance, folder.path().string(), options);
    EXPECT_EQ(conversation.Answer(kWhichCar), cp(" Zelv: - ") + kTwoCars);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(conversation.bestScore(), 2);
    EXPECT_EQ(stored(), before + kWhichCar + "\r\n");
}

// Two lines with equal score and letter total: each offer reseeds and flips a coin, and on 1
// the later line wins. The next fallback then draws from the seed the flips left.
struct TieCase {
    const char* name;
    std::uint32_t clock;
    bool laterLineWins;
    int nextFallback;
};

void PrintTo(const TieCase& c, std::ostream* os) {
    *os << c.name;
}

class TieBreak : public TurnTest, public ::testing::WithParamInterface<TieCase> {};

TEST_P(TieBreak, CoinFromTheReseededClockDecides) {
    const TieCase& c = GetParam();
    store(cp("Машина синяя.\r\nМашина новая.\r\n"));
    chance = fixedChance(c.clock);
    Conversation conversation(1, chance, folder.path().string());
    EXPECT_EQ(conversation.Answer(cp("Где машина?")),
              reply(c.laterLineWins ? "Машина новая." : "Машина синяя."));
    EXPECT_EQ(conversation.Answer(cp("Ничего.")), reply(kFallbacks[c.nextFallback]));
}

INSTANTIATE_TEST_SUITE_P(Table, TieBreak,
                         ::testing::Values(TieCase{"Clock0", 0, false, 0},
                                           TieCase{"Clock16", 16, true, 1},
                                           TieCase{"Clock20", 20, true, 2},
                                           TieCase{"Clock100", 100, false, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The line holding the previous reply is passed over and the line after it stands in its place.

struct SkipCase {
    const char* name;
    std::string lineAfterPreviousReply;
    std::string secondReply;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviousReply : public TurnTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(PreviousReply, IsSkippedAndTheNextLineReadInItsPlace) {
    const SkipCase& c = GetParam();
    const std::string before =
        kTwoCars + "\r\n" + c.lineAfterPreviousReply + "\r\n" + kWeather + "\r\n";
    store(before);
    Conversation conversation(1, chance, folder.path().string());
    EXPECT_EQ(conversation.Answer(kWhichCar), cp(" Zelv: - ") + kTwoCars);
    EXPECT_EQ(conversation.Answer(kWhichCar), cp(" Zelv: - ") + c.secondReply);
    EXPECT_EQ(conversation.lastReply(), c.secondReply);
    EXPECT_EQ(stored(), before + kWhichCar + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviousReply,
    ::testing::Values(SkipCase{"NextLineAnswers", kOneCar, kOneCar},
                      // Read without the blank skip, so it answers with its blanks (spaces only
                      // here: a tab would stick to the word and spoil its match).
                      SkipCase{"NextLineKeepsLeadingBlanks", "   " + kOneCar, "   " + kOneCar},
                      // Only the first of two lines holding the previous reply is passed over.
                      SkipCase{"SecondOfTwoIsACandidate", kTwoCars, kTwoCars}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TurnTest, PreviousReplyOnTheLastLineLeavesNothingInItsPlace) {
    // The phrase is stored already, so the line holding the reply stays the last line.
    const std::string before = kOneCar + "\r\n" + kWhichCar + "\r\n" + kTwoCars + "\r\n";
    store(before);
    Conversation conversation(1, chance, folder.path().string());
    EXPECT_EQ(conversation.Answer(kWhichCar), cp(" Zelv: - ") + kTwoCars);
    EXPECT_EQ(conversation.Answer(kWhichCar), cp(" Zelv: - ") + kOneCar);
    EXPECT_EQ(conversation.bestScore(), 1);
    EXPECT_EQ(stored(), before);
}

// ---------------------------------------------------------------------------------------------
// Learning: what a run of phrases leaves in the file.

struct LearnCase {
    const char* name;
    std::string before;
    std::vector<std::string> phrases;
    std::string after;
};

void PrintTo(const LearnCase& c, std::ostream* os) {
    *os << c.name;
}

class Learning : public TurnTest, public ::testing::WithParamInterface<LearnCase> {};

TEST_P(Learning, LeavesTheFileSo) {
    const LearnCase& c = GetParam();
    store(c.before);
    Conversation conversation(1, chance, folder.path().string());
    for (const std::string& phrase : c.phrases) {
        conversation.Answer(phrase);
    }
    EXPECT_EQ(stored(), c.after);
}

const std::string kFarCtrlZ = cp("Моя машина.\r\n\x1A") + std::string(200, 'x') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, Learning,
    ::testing::Values(
        LearnCase{"StoredIgnoringCase",
                  cp("Привет, подруга.\r\n"),
                  {cp("ПРИВЕТ, ПОДРУГА.")},
                  cp("Привет, подруга.\r\n")},
        LearnCase{"LearnedOnceThenFound",
                  "",
                  {cp("Новая фраза."), cp("новая ФРАЗА.")},
                  cp("Новая фраза.\r\n")},
        LearnCase{"OtherLastByteIsANewPhrase",
                  cp("Привет.\r\n"),
                  {cp("Привет!")},
                  cp("Привет.\r\nПривет!\r\n")},
        LearnCase{
            "TrailingSpaceKeptAndFoundAgain", "", {cp("Фраза "), cp("Фраза ")}, cp("Фраза \r\n")},
        LearnCase{"LeadingSpacesStoredOnceAndFoundAgain",
                  "",
                  {cp("   Новая фраза."), cp("   Новая фраза."), cp("Новая фраза.")},
                  cp("   Новая фраза.\r\n")},
        LearnCase{"EmptyInputLearnedAsFullStop", "", {".", "."}, ".\r\n"},
        LearnCase{"NameQuestionLearnedOnce",
                  "",
                  {cp("Как тебя зовут?"), cp("как тебя зовут?")},
                  cp("Как тебя зовут?\r\n")},
        // The line holding the previous reply is not scored, yet it still counts as stored.
        LearnCase{"EqualToSkippedPreviousReplyLine",
                  kTwoCars + "\r\n" + kOneCar + "\r\n",
                  {kWhichCar, cp("МОЯ МАШИНА КРАСНАЯ, МАШИНА БЫСТРАЯ.")},
                  kTwoCars + "\r\n" + kOneCar + "\r\n" + kWhichCar + "\r\n"},
        // The line read in place of the previous reply keeps its blanks; they do not count.
        LearnCase{"EqualToLineReadInPlaceWithBlanks",
                  kTwoCars + "\r\n" + cp(" \tНовая фраза.\r\n"),
                  {kWhichCar, cp("Новая фраза.")},
                  kTwoCars + "\r\n" + cp(" \tНовая фраза.\r\n") + kWhichCar + "\r\n"},
        LearnCase{"AfterLastLineWithoutLineEnd",
                  cp("Моя машина красная."),
                  {cp("Новая фраза.")},
                  cp("Моя машина красная.\r\nНовая фраза.\r\n")},
        LearnCase{"CtrlZInTheLastBytesIsCutAway",
                  cp("Моя машина.\r\n\x1AСтарое.\r\n"),
                  {cp("Новая фраза.")},
                  cp("Моя машина.\r\nНовая фраза.\r\n")},
        // Behind a far Ctrl-Z a learned phrase is never read back, so it is learned every time.
        LearnCase{"BehindAFarCtrlZLearnedEveryTime",
                  kFarCtrlZ,
                  {cp("Новая фраза."), cp("Новая фраза.")},
                  kFarCtrlZ + cp("Новая фраза.\r\nНовая фраза.\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Line ends and Ctrl-Z as a turn sees them.

TEST_F(TurnTest, LfOnlyFileReadsAsLines) {
    const std::string before = cp("Моя машина красная.\nПогода сегодня хорошая.\nЯ люблю кошек.\n");
    store(before);
    Conversation conversation(1, chance, folder.path().string());
    EXPECT_EQ(conversation.Answer(cp("Хорошая погода.")), reply("Погода сегодня хорошая."));
    EXPECT_EQ(stored(), before + cp("Хорошая погода.\r\n"));
}

TEST_F(TurnTest, PhraseLearnedAfterAnUnendedLastLineDoesNotJoinIt) {
    store(cp("Моя машина красная."));
    Conversation conversation(1, chance, folder.path().string());
    conversation.Answer(cp("Хорошая погода."));
    EXPECT_EQ(conversation.Answer(kWhichCar), reply("Моя машина красная."));
}

TEST_F(TurnTest, NothingAfterCtrlZIsAReply) {
    // The line after Ctrl-Z would score 2 against the phrase, the one before it 1.
    store(cp("Моя машина красная.\r\n\x1A") + kTwoCars + "\r\n");
    Conversation conversation(1, chance, folder.path().string());
    EXPECT_EQ(conversation.Answer(kWhichCar), reply("Моя машина красная."));
    EXPECT_EQ(stored(), cp("Моя машина красная.\r\n") + kWhichCar + "\r\n");
}

// Letter totals past 32,767 must not wrap: the long line keeps the larger total, so a later
// line with the same score and a small total does not replace it.
TEST_F(TurnTest, LineLongerThan32767BytesScoresSanely) {
    const std::string longLine = std::string(33000, 'x') + cp(" слово.");
    store(longLine + cp("\r\nслово, да.\r\n"));
    Conversation conversation(1, chance, folder.path().string());
    EXPECT_EQ(conversation.Answer(cp("слово.")), cp(" Zelv: - ") + longLine);
    EXPECT_EQ(conversation.bestScore(), 1);
    EXPECT_EQ(conversation.bestLetters(), 32999 + 4);
}

// ---------------------------------------------------------------------------------------------
// Failures end the turn with the mapped error and never leave the file open.

struct FailureCase {
    const char* name;
    // Sets up the folder; what it returns is kept alive during the turn (a lock, say).
    std::function<std::shared_ptr<void>(const std::string& path)> prepare;
    std::string phrase;
    std::string outcome;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class TurnOutcome : public TurnTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TurnOutcome, IsAsExpectedAndNoDescriptorIsLeftOpen) {
    const FailureCase& c = GetParam();
    const std::shared_ptr<void> keep = c.prepare(path());
    const bool existed = fs::exists(path());
    const std::string before = existed && fs::is_regular_file(path()) ? stored() : "";
    Conversation conversation(1, chance, folder.path().string());
    const int descriptors = openDescriptorCount();
    EXPECT_EQ(outcomeOf([&] { conversation.Answer(c.phrase); }), c.outcome);
    EXPECT_EQ(openDescriptorCount(), descriptors);
    EXPECT_EQ(fs::exists(path()), existed);
    if (c.outcome != "ok" && existed && fs::is_regular_file(path())) {
        EXPECT_EQ(stored(), before);
    }
}

std::shared_ptr<void> storeLines(const std::string& path) {
    writeBytes(path, cp("Новая фраза.\r\n"));
    return nullptr;
}

// A shared lock on a second open file description: flock counts that as another holder.
std::shared_ptr<void> sharedLockHere(const std::string& path) {
    storeLines(path);
    auto fd = std::shared_ptr<int>(new int(::open(path.c_str(), O_RDONLY)), [](int* p) {
        ::close(*p);
        delete p;
    });
    if (*fd < 0 || ::flock(*fd, LOCK_SH | LOCK_NB) != 0) {
        ADD_FAILURE() << "could not take the shared lock";
    }
    return fd;
}

std::shared_ptr<void> exclusiveLockInAnotherProcess(const std::string& path) {
    storeLines(path);
    auto holder = std::make_shared<LockHolder>(path, LOCK_EX);
    if (!holder->locked()) {
        ADD_FAILURE() << "the other process could not take the lock";
    }
    return holder;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TurnOutcome,
    ::testing::Values(
        FailureCase{"Learning", [](const std::string& p) { return storeLines(p); }, cp("Другая."),
                    "ok"},
        FailureCase{"AlreadyStored", [](const std::string& p) { return storeLines(p); },
                    cp("Новая фраза."), "ok"},
        FailureCase{"MissingFileIsNotCreated",
                    [](const std::string&) { return std::shared_ptr<void>(); }, cp("Новая фраза."),
                    fileErrorOutcome(ENOENT, "File not found")},
        FailureCase{"DirectoryOfThatName",
                    [](const std::string& p) {
                        fs::create_directory(p);
                        return std::shared_ptr<void>();
                    },
                    cp("Новая фраза."), fileErrorOutcome(EISDIR, "File access denied")},
        FailureCase{"LockedByAnotherProcess",
                    [](const std::string& p) { return exclusiveLockInAnotherProcess(p); },
                    cp("Новая фраза."), fileErrorOutcome(EAGAIN, "I/O error 11")},
        FailureCase{"SharedLockElsewhereStoredPhraseIsAnswered",
                    [](const std::string& p) { return sharedLockHere(p); }, cp("Новая фраза."),
                    "ok"},
        FailureCase{"SharedLockElsewhereStopsLearning",
                    [](const std::string& p) { return sharedLockHere(p); }, cp("Другая."),
                    fileErrorOutcome(EAGAIN, "I/O error 11")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TurnTest, LastReplyUnchangedWhenTheFileFailsToOpen) {
    store(kTwoCars + "\r\n");
    Conversation conversation(1, chance, folder.path().string());
    conversation.Answer(kWhichCar);
    ASSERT_EQ(conversation.lastReply(), kTwoCars);
    fs::remove(path());
    EXPECT_EQ(outcomeOf([&] { conversation.Answer(cp("Машина стоит тут.")); }),
              fileErrorOutcome(ENOENT, "File not found"));
    EXPECT_EQ(conversation.lastReply(), kTwoCars);
    EXPECT_FALSE(fs::exists(path()));
}

TEST_F(TurnTest, FailedLearningKeepsTheLineTheScanChose) {
    const std::string before = kTwoCars + "\r\n" + kWeather + "\r\n";
    store(before);
    const int other = ::open(path().c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    Conversation conversation(1, chance, folder.path().string());
    EXPECT_EQ(outcomeOf([&] { conversation.Answer(kWhichCar); }),
              fileErrorOutcome(EAGAIN, "I/O error 11"));
    EXPECT_EQ(conversation.lastReply(), kTwoCars);
    EXPECT_EQ(stored(), before);
    ::close(other);
}

// Root writes through any file mode, so the turn runs as an unprivileged user in a child.
TEST_F(TurnTest, ReadOnlyFileStillAnswersStoredPhrasesButCannotLearn) {
    const std::string before = cp("Моя машина красная.\r\n") + kWhichCar + "\r\n";
    store(before);
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    fs::permissions(path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string report = reportFromChild([&]() -> std::string {
        if (::geteuid() == 0) {
            const std::string failure = becomeNobody();
            if (!failure.empty()) {
                return "skip: " + failure;
            }
        }
        if (::access(path().c_str(), R_OK) != 0) {
            return std::string(
                       "skip: the temporary folder cannot be reached by an unprivileged user: ") +
                   std::strerror(errno);
        }
        Conversation conversation(1, chance, folder.path().string());
        std::string answer;
        const std::string first = outcomeOf([&] { answer = conversation.Answer(kWhichCar); });
        const std::string second = outcomeOf([&] { conversation.Answer(cp("Новая фраза.")); });
        return first + "|" + answer + "|" + second + "|" + conversation.lastReply();
    });
    if (isSkipReport(report)) {
        GTEST_SKIP() << report;
    }
    EXPECT_EQ(report, "ok|" + reply("Моя машина красная.") + "|" +
                          fileErrorOutcome(EACCES, "File access denied") + "|" +
                          cp("Моя машина красная."));
    EXPECT_EQ(stored(), before);
}

} // namespace

// The whole game under an X server of its own, in the chart editor: keys typed on the server's
// keyboard into the song title's field while it has the focus are the field's. The volume keys
// among them (minus, zero, the plus key, the keypad's minus) change neither the volume nor the
// mute, in the game or in its save; once the field has let the focus go, the same key is the
// game's again. The game runs in a child process, which a fatal X error or a crash would end.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Application.h"
#include "source/ChartingState.h"
#include "source/PlayState.h"
#include "source/Song.h"
#include "tests/support/GameChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"
#include "ui/NxUIInputText.h"

namespace {

constexpr const char* kTypingKeysChild = "TUVOLO_TYPING_KEYS_CHILD";

// Frames between a key pressed on the server and the check of what it did: the server, SDL
// and the next frame's input all come between.
constexpr int kSettle = 20;

std::string soundState() {
    const rt::Dynamic saved = NxG::save->data.get("volume");
    const rt::Dynamic savedMute = NxG::save->data.get("mute");
    return "volume " + std::to_string(NxG::sound->volume) + " muted " + std::to_string(NxG::sound->muted) +
           " saved " + (saved.isNull() ? std::string("none") : std::to_string(saved.toFloat())) + " " +
           (savedMute.isNull() ? std::string("none") : std::to_string(savedMute.toBool()));
}

// The child: the editor on the generated Tutorial, the title field focused, the keys typed,
// what the field and the sound show printed; then the focus goes and one more minus.
int typingKeysChild() {
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    const char* const typed[] = {"a", "minus", "0", "equal", "KP_Subtract", "b"};
    size_t next = 0;
    int wait = 0;
    enum { Starting, Editor, Typing, Released, Done } step = Starting;
    Ref<NxUIInputText> field;
    // A minute: the editor never came, or a key never arrived.
    return testsupport::runSteeredGame(
        120 * 60, [&](app::Application& application, const Ref<NxState>& state) {
            if (wait > 0) {
                --wait;
                return;
            }
            if (step == Starting && state && NxG::save) {
                PlayState::SONG = Song::loadFromJson("tutorial", "tutorial");
                NxG::switchState(make<ChartingState>());
                step = Editor;
            } else if (step == Editor && rt::cast<ChartingState>(state)) {
                field = rt::cast<ChartingState>(state)->typingShit;
                if (!field) {
                    application.exit(4);
                    return;
                }
                std::printf("BEFORE %s\n", soundState().c_str());
                field->set_text("");
                field->set_hasFocus(true);
                step = Typing;
                wait = kSettle;
            } else if (step == Typing && next < std::size(typed)) {
                if (!testsupport::pressKeyFromOutside(typed[next++])) application.exit(3);
                wait = kSettle;
            } else if (step == Typing) {
                std::printf("TYPED \"%s\"\nTYPING %s\n", field->get_text().c_str(), soundState().c_str());
                field->set_hasFocus(false);
                if (!testsupport::pressKeyFromOutside("minus")) application.exit(3);
                step = Released;
                wait = kSettle;
            } else if (step == Released) {
                std::printf("AFTER %s\n", soundState().c_str());
                std::fflush(stdout);
                step = Done;
                application.exit(0);
            }
        });
}

std::string lineAfter(const std::string& output, const std::string& prefix) {
    const size_t at = output.find("\n" + prefix);
    if (at == std::string::npos) return "(no " + prefix + "line)";
    const size_t start = at + 1 + prefix.size();
    return output.substr(start, output.find('\n', start) - start);
}

} // namespace

TEST(TypingKeys, KeysTypedIntoAFocusedFieldLeaveTheVolumeAlone) {
    if (std::getenv(kTypingKeysChild)) std::exit(typingKeysChild()); // as the game's own main ends
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    testsupport::TempDir data;

    const testsupport::ChildRun child = testsupport::runGameChild(kTypingKeysChild, "1", server.display(),
                                                                  data.path().string(), "TypingKeys.*");
    const std::string output = "\n" + child.output;
    ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
    ASSERT_EQ(WEXITSTATUS(child.status), 0) << child.output;

    EXPECT_EQ(lineAfter(output, "TYPED "), "\"a-0=-b\"") << child.output;
    const std::string before = lineAfter(output, "BEFORE ");
    EXPECT_EQ(lineAfter(output, "TYPING "), before) << child.output;
    // The game's own minus, once the field let the focus go: a tenth down from full.
    EXPECT_EQ(lineAfter(output, "AFTER ").substr(0, 16), "volume 0.900000 ") << child.output;
}

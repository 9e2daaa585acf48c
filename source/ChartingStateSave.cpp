// The chart editor's saving and reopening: the chart offered through the save dialog and its
// three listeners (without a dialog on the desktop, saved into the data folder's "charts"), a
// save still open when the editor goes seen through to its end, the editor reopened on the automatic copy or
// on the song's chart file, and the one-line notice that says when one of them could not be done
// (drawn over the whole of the editor's screen).

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "nexus/NxG.h"
#include "nexus/NxSubState.h"
#include "nexus/text/NxText.h"
#include "nexus/util/NxSave.h"
#include "nexus/util/NxTimer.h"
#include "platform/display/Event.h"
#include "platform/display/FileReference.h"
#include "platform/display/IOErrorEvent.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"
#include "runtime/Text.h"
#include "runtime/TextPieces.h"
#include "source/ChartingState.h"
#include "source/LoadingState.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/Song.h"

namespace {
constexpr Float kNoticeSeconds = 4;
constexpr size_t kNoticeLength = 400; // three lines at the foot of the screen

// What a notice shows of outside text: one paragraph, bounded.
std::string oneLine(const std::string& text, size_t limit) {
    std::string line = rt::cutAtCharacter(text, limit);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}
} // namespace

// ---- saving ----

std::string ChartingState::proposedFileName(const std::string& title) {
    std::string name = title;
    for (char& c : name) {
        // A separator would make the name a path, a NUL would cut it short.
        if (c == '/' || c == '\\' || c == '\0')
            c = '-';
        else
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return rt::cutAtCharacter(std::move(name), maxFileNameTitleBytes) + ".json";
}

void ChartingState::saveLevel() {
    // One save at a time: a second would write a second file from an older chart.
    if (_file) {
        showNotice(_file->dialogOpen() ? "The save dialog is open already: choose a file or cancel it first"
                                       : "The chart is still being saved");
        return;
    }
    std::string data;
    try {
        data = writtenChart(true);
    } catch (const rt::Error& error) {
        // A chart holding itself, or nested past the writer's limit: nothing to offer.
        showNotice("Could not save " + proposedFileName(_song.get("song").toString()) + ": " + error.what());
        return;
    }
    if (data.empty()) return;
    _file = make<display::FileReference>();
    const WeakRef<ChartingState> weak = selfAs<ChartingState>();
    _file->addEventListener(display::Event::COMPLETE,
                            display::ListenerKey::of(this, &ChartingState::onSaveComplete),
                            [weak](display::Event& e) {
                                if (auto self = weak.lock()) self->onSaveComplete(e);
                            });
    _file->addEventListener(display::FileReference::CANCEL,
                            display::ListenerKey::of(this, &ChartingState::onSaveCancel),
                            [weak](display::Event& e) {
                                if (auto self = weak.lock()) self->onSaveCancel(e);
                            });
    _file->addEventListener(display::IOErrorEvent::IO_ERROR,
                            display::ListenerKey::of(this, &ChartingState::onSaveError),
                            [weak](display::Event& e) {
                                if (auto self = weak.lock()) self->onSaveError(e);
                            });
    _file->save(data, proposedFileName(_song.get("song").toString()),
                display::SharedObject::storageDirectory() / "charts");
}

Ref<display::FileReference> ChartingState::detachSaveDialog() {
    Ref<display::FileReference> file = std::move(_file);
    _file = nullptr;
    if (!file) return file;
    file->removeEventListener(display::Event::COMPLETE,
                              display::ListenerKey::of(this, &ChartingState::onSaveComplete));
    file->removeEventListener(display::FileReference::CANCEL,
                              display::ListenerKey::of(this, &ChartingState::onSaveCancel));
    file->removeEventListener(display::IOErrorEvent::IO_ERROR,
                              display::ListenerKey::of(this, &ChartingState::onSaveError));
    return file;
}

namespace {
std::string savedWithoutDialogNotice(const display::FileReference& file) {
    return "No save dialog on this desktop: the chart is saved as " + file.path;
}
} // namespace

void ChartingState::onSaveComplete(display::Event&) {
    const Ref<display::FileReference> file = detachSaveDialog();
    if (file && file->savedWithoutDialog) showNotice(savedWithoutDialogNotice(*file));
}

void ChartingState::onSaveCancel(display::Event&) {
    detachSaveDialog();
}

void ChartingState::onSaveError(display::Event& event) {
    const Ref<display::FileReference> file = detachSaveDialog();
    const auto* error = dynamic_cast<display::IOErrorEvent*>(&event);
    std::string where =
        file && !file->path.empty() ? file->path : proposedFileName(_song.get("song").toString());
    showNotice("Could not save " + where + ": " + (error ? error->text : std::string("unknown error")));
}

void ChartingState::endSaving() {
    if (const Ref<display::FileReference> file = detachSaveDialog()) finishSaveAfterLeaving(file);
    if (noticeTimer) noticeTimer->cancel();
    noticeTimer = nullptr;
}

std::vector<Ref<display::FileReference>>& ChartingState::savesAfterLeaving() {
    static auto* saves = new std::vector<Ref<display::FileReference>>();
    return *saves;
}

void ChartingState::finishSaveAfterLeaving(const Ref<display::FileReference>& file) {
    // The chart the author chose to save is written wherever they pick it, though the editor
    // is gone: the outcome is traced, and shown by an editor open by then.
    savesAfterLeaving().push_back(file);
    display::FileReference* raw = file.get();
    auto done = [raw](const std::string& outcome) {
        TRACE(outcome);
        if (const auto editor = instance.lock()) editor->showNotice(outcome);
        std::erase_if(savesAfterLeaving(),
                      [raw](const Ref<display::FileReference>& f) { return f.get() == raw; });
    };
    file->addEventListener(display::Event::COMPLETE, [raw, done](display::Event&) {
        done(raw->savedWithoutDialog ? savedWithoutDialogNotice(*raw) : "The chart is saved as " + raw->path);
    });
    file->addEventListener(display::FileReference::CANCEL, [done](display::Event&) {
        done("The chart was not saved: its save dialog was cancelled");
    });
    file->addEventListener(display::IOErrorEvent::IO_ERROR, [raw, done](display::Event& event) {
        const auto* error = dynamic_cast<display::IOErrorEvent*>(&event);
        done("Could not save " + (raw->path.empty() ? std::string("the chart") : raw->path) + ": " +
             (error ? error->text : std::string("unknown error")));
    });
}

// ---- reopening ----

void ChartingState::loadAutosave() {
    // A string as read from the save, or the pieces this run's editor kept.
    const std::optional<std::string> stored =
        NxG::save ? rt::TextPieces::textOf(NxG::save->data.get("autosave")) : std::nullopt;
    if (!stored) {
        showNotice("No automatic backup to reopen yet");
        return;
    }
    rt::Dynamic chart;
    try {
        chart = Song::parseJSONshit(*stored);
    } catch (const rt::Error& error) {
        showNotice(std::string("The automatic backup does not read: ") + error.what());
        return;
    }
    PlayState::SONG = chart;
    NxG::switchState(LoadingState::getNextState(make<ChartingState>(), false));
}

void ChartingState::loadJson(const std::string&) {
    // The chart being edited names the file; the argument is not consulted.
    const std::string title = _song.get("song").toString();
    const std::string folder = Paths::songFolder(title);
    if (folder.empty()) {
        showNotice("Could not reload \"" + title + "\": the title names no song folder");
        return;
    }
    rt::Dynamic chart;
    try {
        chart = Song::loadFromJson(folder, folder);
    } catch (const rt::Error& error) {
        showNotice(std::string("Could not reload ") + folder + ": " + error.what());
        return;
    }
    PlayState::SONG = chart;
    NxG::switchState(LoadingState::getNextState(make<ChartingState>(), false));
}

// ---- notice ----

void ChartingState::showNotice(const std::string& text) {
    const std::string line = oneLine(text, kNoticeLength);
    TRACE(line);
    if (!notice) {
        noticeBack = make<NxSprite>(0, 0);
        noticeBack->makeGraphic(1, 1, NxColor(0xFF000000u));
        noticeBack->set_alpha(0.8);
        noticeBack->scrollFactor->set(0, 0);
        notice = make<NxText>(10, 0, NxG::width - 20, std::string(), 16);
        notice->set_wordWrap(true);
        notice->scrollFactor->set(0, 0);
        if (!noticeLayer) noticeLayer = make<NxGroup>();
        noticeLayer->add(noticeBack);
        noticeLayer->add(notice);
    }
    notice->set_text(line);
    notice->set_visible(true);
    // Its last line where the one line stood; the strip behind the text as far as it runs. An
    // editor already destroyed (told of a save that ended after it was left) lays out nothing.
    if (notice->textField && noticeBack && noticeBack->scale) {
        const Float textHeight = notice->get_height();
        notice->set_y(NxG::height - 10 - textHeight);
        const Float textWidth = std::min<Float>(notice->textField->get_textWidth() + 8, NxG::width - 12);
        noticeBack->scale->set(textWidth, textHeight + 4);
        noticeBack->updateHitbox();
        noticeBack->setPosition(notice->x - 4, notice->y - 2);
        noticeBack->set_visible(true);
    }
    if (noticeTimer) noticeTimer->cancel();
    noticeTimer = make<NxTimer>();
    const WeakRef<NxText> shown = notice;
    const WeakRef<NxSprite> strip = noticeBack;
    noticeTimer->start(kNoticeSeconds, [shown, strip](NxTimer*) {
        if (auto text = shown.lock()) text->set_visible(false);
        if (auto back = strip.lock()) back->set_visible(false);
    });
}

void ChartingState::draw() {
    // As the engine draws a screen (members, unless a sub-state hides them, then the
    // sub-state), with the notice last among the editor's own.
    if (persistentDraw || !subState) {
        NxGroup::draw();
        if (noticeLayer && noticeLayer->exists && noticeLayer->visible) noticeLayer->draw();
    }
    if (const Ref<NxSubState> open = subState) open->draw();
}

#include "platform/display/StillBase.h"

#include <algorithm>
#include <cmath>

namespace display {

void StillBase::beginFrame(const std::vector<uint64_t>& frameWords, bool enabled) {
    if (!enabled || frameWords != frameWords_) {
        drop();
        lastWords_.clear();
        lastEnds_.clear();
        frameWords_ = frameWords;
    }
    if (!enabled) {
        mode_ = Mode::Off;
        return;
    }
    // The frame's first two words are its size.
    stageArea_ = frameWords.size() >= 2 ? std::max(1.0, double(frameWords[0]) * double(frameWords[1])) : 1.0;
    words_.clear();
    ends_.clear();
    area_ = 0;
    seen_ = skipped_ = 0;
    mode_ = picture_ ? Mode::Replace : Mode::Compare;
}

void StillBase::restart() {
    // The picture's draws stand for the last frame's: this frame is compared with them.
    lastWords_.swap(keptWords_);
    lastEnds_.swap(keptEnds_);
    drop();
    words_.clear();
    ends_.clear();
    area_ = 0;
    seen_ = skipped_ = 0;
    mode_ = Mode::Compare;
}

void StillBase::drop() {
    picture_ = false;
    keptWords_.clear();
    keptEnds_.clear();
}

bool StillBase::sameAsLast(size_t index, const std::vector<uint64_t>& words) const {
    if (index >= lastEnds_.size()) return false;
    const size_t begin = index ? lastEnds_[index - 1] : 0, end = lastEnds_[index];
    return end - begin == words.size() &&
           std::equal(words.begin(), words.end(), lastWords_.begin() + ptrdiff_t(begin));
}

bool StillBase::sameAsKept(size_t index, const std::vector<uint64_t>& words) const {
    if (index >= keptEnds_.size()) return false;
    const size_t begin = index ? keptEnds_[index - 1] : 0, end = keptEnds_[index];
    return end - begin == words.size() &&
           std::equal(words.begin(), words.end(), keptWords_.begin() + ptrdiff_t(begin));
}

StillBase::Step StillBase::draw(const std::vector<uint64_t>& words, double area) {
    switch (mode_) {
    case Mode::Off:
        return Step::Draw;
    case Mode::Replace:
        if (seen_ < keptEnds_.size()) {
            if (!sameAsKept(seen_, words)) return Step::Abort;
            words_.insert(words_.end(), words.begin(), words.end());
            ends_.push_back(words_.size());
            ++seen_;
            ++skipped_;
            return Step::Skip;
        }
        // Every draw of the picture came alike: it stands for them, and the rest is drawn. The
        // draws after it are compared with the last frame's, so that a picture taken of a short
        // run (the frames that came first parted early) grows as the draws after it stand still.
        mode_ = Mode::Compare;
        area_ = 0;
        compare(words, area);
        return Step::RestoreFirst;
    case Mode::Compare:
        break;
    }
    return compare(words, area);
}

StillBase::Step StillBase::compare(const std::vector<uint64_t>& words, double area) {
    if (words_.size() + words.size() > kMaxWords) return endCompare(true);
    const size_t index = ends_.size();
    words_.insert(words_.end(), words.begin(), words.end());
    ends_.push_back(words_.size());
    if (sameAsLast(index, words)) {
        if (std::isfinite(area) && area > 0) area_ += area;
        return Step::Draw;
    }
    // The still run ends before this draw: what is painted so far is its picture. The next
    // frame's run can reach one draw further at most, so no more are described.
    const bool take = index > 0 && area_ >= kWorthAreas * stageArea_;
    if (take) keepRun(index);
    endCompare(false);
    return take ? Step::TakeFirst : Step::Draw;
}

StillBase::Step StillBase::stop() {
    switch (mode_) {
    case Mode::Off:
        return Step::Draw;
    case Mode::Replace:
        mode_ = Mode::Off;
        return seen_ == keptEnds_.size() ? Step::RestoreFirst : Step::Abort;
    case Mode::Compare:
        break;
    }
    return endCompare(true);
}

// The frame's leading draws are all described: they are the last frame's for the next one.
// allMatched: every one of them matched the last frame's, which had no more.
StillBase::Step StillBase::endCompare(bool allMatched) {
    mode_ = Mode::Off;
    const size_t count = ends_.size();
    const bool take =
        allMatched && count > 0 && count == lastEnds_.size() && area_ >= kWorthAreas * stageArea_;
    if (take) keepRun(count);
    lastWords_.swap(words_);
    lastEnds_.swap(ends_);
    return take ? Step::TakeFirst : Step::Draw;
}

// The first count draws of this frame, as the picture about to be taken holds them.
void StillBase::keepRun(size_t count) {
    keptEnds_.assign(ends_.begin(), ends_.begin() + ptrdiff_t(count));
    keptWords_.assign(words_.begin(), words_.begin() + ptrdiff_t(keptEnds_.back()));
}

void StillBase::taken(bool ok) {
    picture_ = ok && !keptEnds_.empty();
    if (!picture_) drop();
}

} // namespace display

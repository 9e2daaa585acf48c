#pragma once
// A group of the chart editor's grid (section sprites, notes, sustain bars, lines) that
// updates and draws only the members near what its cameras show: the grid runs the whole
// song, thousands of members of which a screenful is seen.
//
// The members are indexed by their top y (index, after they were placed); members whose top
// lies more than the tallest member's height above the view, or below it, are passed over.
// Grid members do not move or animate on their own, so a passed-over member misses nothing.
// While the index does not match the members (one added or removed since), every member is
// visited as in any group.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/math/NxPoint.h"

template <class T> class ChartGridLayer : public NxTypedGroup<T> {
public:
    // Rebuilds the index from the members' places and sizes.
    void index() {
        order.clear();
        tops.clear();
        tallest = 0;
        indexed = nullptr;
        if (!this->members) return;
        const auto& list = *this->members;
        // One read of each member: a grid holds thousands, spread over the heap.
        std::vector<std::pair<Float, size_t>> places;
        places.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i]) continue;
            const Float y = list[i]->y;
            // A member at no finite place cannot be ordered: the index stays unused.
            if (!std::isfinite(y)) return;
            places.emplace_back(y, i);
            tallest = std::max(tallest, Float(list[i]->height));
        }
        // Grids are built top to bottom, so the list is mostly in order already.
        const auto above = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(places.begin(), places.end(), above))
            std::stable_sort(places.begin(), places.end(), above);
        order.reserve(places.size());
        tops.reserve(places.size());
        for (const auto& [y, slot] : places) {
            tops.push_back(y);
            order.push_back(slot);
        }
        indexed = list.data();
        indexedSize = list.size();
    }

    void update(Float elapsed) override {
        if (!current()) return NxTypedGroup<T>::update(elapsed);
        rt::ListPass pass;
        visit([&](T* member) {
            if (member->exists && member->active) member->update(elapsed);
        });
    }

    void draw() override {
        if (!current()) return NxTypedGroup<T>::draw();
        struct Restore {
            ArrayRef<Ref<NxCamera>> saved = NxCamera::_defaultCameras;
            ~Restore() { NxCamera::_defaultCameras = saved; }
        } restore;
        if (auto cams = this->get_cameras()) NxCamera::_defaultCameras = cams;
        rt::ListPass pass;
        visit([&](T* member) {
            if (member->exists && member->visible) member->draw();
        });
    }

private:
    std::vector<size_t> order; // member slots by top y
    std::vector<Float> tops;
    Float tallest = 0;
    const Ref<T>* indexed = nullptr; // the member list the index was made of
    size_t indexedSize = 0;

    bool current() const {
        return this->members && this->members->data() == indexed && this->members->size() == indexedSize &&
               Int(indexedSize) == this->length && std::isfinite(tallest);
    }

    // The members whose tops lie in some camera's view widened by the tallest member above
    // and a screen on either side (zoom and offsets stay within that).
    template <class Visit> void visit(const Visit& fn) {
        const auto& cameras = this->get_cameras();
        if (!cameras) return;
        Float low = 0, high = 0;
        bool any = false;
        for (const Ref<NxCamera>& camera : *cameras) {
            if (!camera || !camera->scroll) continue;
            const Float view = camera->height / std::min(camera->zoom > 0 ? camera->zoom : 1.0, 1.0);
            const Float top = camera->scroll->y - view - tallest, bottom = camera->scroll->y + 2 * view;
            low = any ? std::min(low, top) : top;
            high = any ? std::max(high, bottom) : bottom;
            any = true;
        }
        if (!any || !(low <= high)) return;
        const auto first = std::lower_bound(tops.begin(), tops.end(), low);
        const auto last = std::upper_bound(tops.begin(), tops.end(), high);
        const auto& list = *this->members;
        for (auto it = first; it != last; ++it) {
            T* member = list[order[size_t(it - tops.begin())]].get();
            if (member) fn(member);
        }
    }
};

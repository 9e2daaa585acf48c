#pragma once
// What code holding a sprite group of unknown member type needs: its inner group.

class NxTypedGroupBase;

class INxSpriteGroup {
public:
    virtual ~INxSpriteGroup() = default;
    virtual NxTypedGroupBase* innerGroup() = 0;
};

#pragma once
// A NxBasic with a position and size in world units, a rotation, linear and angular motion,
// a scroll factor, a collision mask and overlap tests in world or screen space.
//
// Every point and the rectangle come from their pools and go back in destroy. Where a
// camera is needed and none is given, NxG.camera is used; while no camera exists at all,
// the tests see no scroll and a view of the game's size.

#include <optional>
#include <typeinfo>

#include "nexus/NxBasic.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRect.h"
#include "nexus/util/NxAxes.h"

class NxPath;

class NxObject : public NxBasic {
    RT_CLASS(NxObject)

    // Set by the engine from its render method; false on the hardware-accelerated path.
    static Bool defaultPixelPerfectPosition;

    Float x = 0;
    Float y = 0;
    Float width = 0;
    Float height = 0;
    std::optional<Bool> pixelPerfectRender; // unset: the camera decides
    Bool pixelPerfectPosition = true;
    Float angle = 0;
    Bool moves = true;
    Bool immovable = false;
    NxPoint* scrollFactor = nullptr;
    NxPoint* velocity = nullptr;
    NxPoint* acceleration = nullptr;
    NxPoint* drag = nullptr;        // only while that axis's acceleration is 0
    NxPoint* maxVelocity = nullptr; // 0: no limit
    NxPoint* last = nullptr;
    Float angularVelocity = 0;
    Float angularAcceleration = 0;
    Float angularDrag = 0;
    Float maxAngular = 10000;
    Int touching = 0;
    Int wasTouching = 0;
    Int allowCollisions = 0x1111; // every side; 0 for none
    Ref<NxPath> path;             // drives the object while active; left alone by destroy
    NxPoint* _point = nullptr;    // scratch point of the screen tests
    NxRect* _rect = nullptr;

    void construct(Float x = 0, Float y = 0, Float width = 0, Float height = 0);

    virtual void initVars();
    virtual Bool overlaps(Ref<NxBasic> objectOrGroup, Bool inScreenSpace = false,
                          Ref<NxCamera> camera = nullptr);
    virtual Bool overlapsPoint(NxPoint* point, Bool inScreenSpace = false, Ref<NxCamera> camera = nullptr);
    virtual NxPoint* getScreenPosition(NxPoint* point = nullptr, const Ref<NxCamera>& camera = nullptr);
    virtual Bool isOnScreen(const Ref<NxCamera>& camera = nullptr);
    virtual void setPosition(Float x = 0, Float y = 0);
    virtual Float set_x(Float value);
    virtual Float set_y(Float value);
    virtual Float set_width(Float value);
    virtual Float set_height(Float value);
    virtual Float get_width();
    virtual Float get_height();
    virtual Bool set_solid(Bool value);
    virtual Float set_angle(Float value);
    virtual Bool set_moves(Bool value);
    virtual Bool set_immovable(Bool value);

    void destroy() override;
    void update(Float elapsed) override;
    void draw() override;
    void prefetch(Int stage, Bool forDraw) const override;
    std::string toString() const override;

    void updateMotion(Float elapsed);
    // The per-member test handed to the group overlap; x and y are ignored.
    Bool overlapsCallback(Ref<NxBasic> objectOrGroup, Float x, Float y, Bool inScreenSpace,
                          Ref<NxCamera> camera);
    NxPoint* getPosition(NxPoint* point = nullptr);
    NxPoint* getMidpoint(NxPoint* point = nullptr);
    Bool isPixelPerfectRender(const Ref<NxCamera>& camera = nullptr);
    NxObject* screenCenter(NxAxes axes = NxAxes::XY);
    Int set_allowCollisions(Int value);
    Bool get_solid() const { return (allowCollisions & 0x1111) != 0; }

    // The class that keeps NxSprite's or NxObject's own set_x, set_y and set_angle. A class
    // that overrides none of them restates this with its own type, so that the motion step of
    // an object that does not move can store in place of those calls; a subclass that does
    // not restate it (and may override them) always gets the full step.
    virtual const std::type_info& plainSettersType() const;
};

// Portals and convex regions: which rooms draw, in which order, and the culling planes a
// portal adds while the room behind it draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "ExtrasTestSupport.hpp"
#include "engine/extras/ConvexRegion.hpp"
#include "engine/extras/ConvexRegionManager.hpp"

namespace {

using partition_test::NameLog;
using partition_test::Triangle;

// Logs each mesh draw with the camera's plane count, and whether the probe points are
// inside every plane a portal added.
class PlaneLog : public NameLog {
 public:
  // The base call must come first: it adds the mesh's log entry, and the plane count and probe
  // results are appended to that entry through log.back().
  void DrawTriMesh(TriMesh& mesh) override {
    NameLog::DrawTriMesh(mesh);
    Camera* camera = GetCamera();
    log.back() += " planes " + std::to_string(camera->GetPlaneQuantity());
    for (const Vector3& probe : probes) {
      bool inside = true;
      // A point is inside a plane when normal.Dot(point) - constant is at least 0. Without planes
      // past the frustum's the loop does not run, and the probe counts as inside.
      for (int i = firstPortalPlane; i < camera->GetPlaneQuantity(); ++i)
        inside = inside && camera->GetPlane(i).normal.Dot(probe) - camera->GetPlane(i).constant >= 0.0f;
      log.back() += inside ? " in" : " out";
    }
  }
  // Left empty, the entries end at the plane count.
  std::vector<Vector3> probes;
  int firstPortalPlane = Camera::FRUSTUM_PLANES;
};

// Room A (x > 0) and room B (x < 0), split by the manager's plane x = 0, with a square
// opening y, z in [-1, 1] in the wall, counter-clockwise as seen from the room that looks
// through it.
struct TwoRooms {
  SmartPointer<ConvexRegionManager> manager;
  SmartPointer<ConvexRegion> a, b;
  SmartPointer<Portal> aToB, bToA;

  // The regions are linked to the portals only after both exist, and the updates run last so that
  // they reach the finished scene. ComputeWorldTransform also brings the portals' vertices into
  // world space.
  explicit TwoRooms(bool openAB = true, bool openBA = true, bool nearPlaneEye = false) {
    manager = new ConvexRegionManager(nearPlaneEye);
    manager->modelPlane = Plane(Vector3::UNIT_X, 0.0f);
    // From A, looking along -x with y up, screen right is -z, so this list runs bottom left,
    // bottom right, top right, top left after its first step from the top. The other portal runs
    // the opposite way round because it is seen from B.
    aToB = new Portal({{0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {0, 1, 1}}, nullptr, openAB);
    bToA = new Portal({{0, -1, -1}, {0, -1, 1}, {0, 1, 1}, {0, 1, -1}}, nullptr, openBA);
    a = new ConvexRegion({aToB}, Triangle("roomA"));
    b = new ConvexRegion({bToA}, Triangle("roomB"));
    aToB->SetAdjacentRegion(b);
    bToA->SetAdjacentRegion(a);
    manager->SetPositiveChild(a);
    manager->SetNegativeChild(b);
    manager->UpdateRenderStates(nullptr);
    manager->ComputeWorldTransform(0.0f);
  }
};

// The room behind the portal draws under 10 planes, the 6 of the frustum plus one for each of the
// square's 4 edges. Those are gone again when the eye's own room draws, hence its 6. With both
// portals open, the way back must not draw the first room twice.
TEST(ConvexRegionManager, DrawsTheRoomsBehindOpenPortalsFirstAndEachOnce) {
  const struct {
    const char* name;
    bool openAB, openBA;
    Vector3 eye, direction;
    std::vector<std::string> expected;
  } cases[] = {
      {"both open, eye in A", true, true, {2, 0, 0}, {-1, 0, 0}, {"mesh roomB planes 10", "mesh roomA planes 6"}},
      {"both open, eye in B", true, true, {-2, 0, 0}, {1, 0, 0}, {"mesh roomA planes 10", "mesh roomB planes 6"}},
      {"closed", false, true, {2, 0, 0}, {-1, 0, 0}, {"mesh roomA planes 6"}},
      {"portal outside the frustum", true, true, {2, 0, 0}, {0, 1, 0}, {"mesh roomA planes 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoRooms rooms(c.openAB, c.openBA);
    PlaneLog renderer;
    // Looking along y needs another up vector, since UNIT_Y would be parallel to the direction.
    renderer.Place(c.eye, c.direction, c.direction.y != 0.0f ? Vector3::UNIT_Z : Vector3::UNIT_Y);
    rooms.manager->Draw(renderer);
    EXPECT_EQ(renderer.log, c.expected);
    EXPECT_EQ(renderer.GetCamera()->GetPlaneQuantity(), Camera::FRUSTUM_PLANES);
  }
}

TEST(Portal, NarrowsTheViewToTheWedgeThroughItsEdges) {
  TwoRooms rooms(true, false);
  PlaneLog renderer;
  // The opening is 2 away from the eye and reaches 1 to each side, so at x = -3, which is 5 away,
  // the wedge reaches 2.5. The probe on the axis is inside; those 5 off in y or z are outside.
  renderer.Place({2, 0, 0}, {-1, 0, 0});
  // Straight through the opening, and off to its side behind the wall.
  renderer.probes = {{-3, 0, 0}, {-3, 5, 0}, {-3, 0, -5}};
  rooms.manager->Draw(renderer);
  const std::vector<std::string> expected = {"mesh roomB planes 10 in out out", "mesh roomA planes 6 in in in"};
  EXPECT_EQ(renderer.log, expected);
}

TEST(Portal, AddsOnlyThePlanesTheCameraHasRoomForAndRemovesAsMany) {
  // The test x + 100 >= 0 holds down to x = -100, so these filler planes use up room in the camera
  // without cutting into the rooms.
  const Plane everywhere(Vector3::UNIT_X, -100.0f);  // every probe point inside
  for (int held : {6, 28, 30, 32}) {
    SCOPED_TRACE(held);
    TwoRooms rooms(true, false);
    PlaneLog renderer;
    renderer.Place({2, 0, 0}, {-1, 0, 0});
    for (int i = Camera::FRUSTUM_PLANES; i < held; ++i) renderer.GetCamera()->PushPlane(everywhere);
    rooms.manager->Draw(renderer);
    // Starting from 6 planes, all four edges fit and give 10. Near the limit only as many are
    // added as still fit, possibly none.
    const int during = held + 4 < Camera::MAX_PLANES ? held + 4 : Camera::MAX_PLANES;
    ASSERT_EQ(renderer.log.size(), 2u);
    EXPECT_EQ(renderer.log[0], "mesh roomB planes " + std::to_string(during));
    // Removing a fixed four after a partial add would also take filler planes that the portal
    // never pushed.
    EXPECT_EQ(renderer.GetCamera()->GetPlaneQuantity(), held);
  }
}

TEST(ConvexRegionManager, PlacesTheEyeAtTheNearPlaneWhenAskedAndDrawsTheOutsideOtherwise) {
  // Just behind the wall in A, looking into B: the near plane (distance 1) lies in B.
  for (bool nearEye : {false, true}) {
    // Both portals are closed, so the log names only the room chosen for the eye.
    TwoRooms rooms(false, false, nearEye);
    NameLog renderer;
    // The eye is at x = 0.5, in A; moved 1 along -x to the near plane it is at x = -0.5, in B.
    renderer.Place({0.5f, 0, 0}, {-1, 0, 0});
    rooms.manager->Draw(renderer);
    EXPECT_EQ(renderer.log, std::vector<std::string>{nearEye ? "mesh roomB" : "mesh roomA"});
  }

  SmartPointer<ConvexRegionManager> manager(new ConvexRegionManager);
  manager->modelPlane = Plane(Vector3::UNIT_X, 0.0f);
  SmartPointer<ConvexRegion> room(new ConvexRegion({}, Triangle("room")));
  manager->SetPositiveChild(room);
  manager->UpdateRenderStates(nullptr);
  manager->ComputeWorldTransform(0.0f);
  NameLog renderer;
  // x = -2 is on the negative side, where this manager has no child, so no region contains the
  // eye.
  renderer.Place({-2, 0, 0}, {1, 0, 0});
  manager->Draw(renderer);
  EXPECT_TRUE(renderer.log.empty()) << "no region and no outside";
  manager->SetOutside(Triangle("outside"));
  // The outside mesh was attached after the first update, so the render states are updated again
  // before it draws.
  manager->UpdateRenderStates(nullptr);
  manager->Draw(renderer);
  EXPECT_EQ(renderer.log, std::vector<std::string>{"mesh outside"});
  EXPECT_EQ(manager->GetContainingRegion({2, 0, 0}), room.Get());
  EXPECT_EQ(manager->GetContainingRegion({-2, 0, 0}), nullptr);
}

TEST(ConvexRegion, CarriesItsPortalsIntoTheWorldAndSearchesThemByName) {
  TwoRooms rooms;
  rooms.a->localTranslate = {0, 0, 3};
  rooms.aToB->SetName("door");
  // The constructor has already computed the transforms, so the new translation needs another
  // pass. It moves the portal's first vertex from (0, -1, 1) to (0, -1, 4).
  rooms.manager->ComputeWorldTransform(0.0f);
  EXPECT_EQ(rooms.aToB->GetWorldVertices()[0], (Vector3{0, -1, 4}));
  EXPECT_EQ(rooms.a->GetObjectByName("door"), rooms.aToB.Get());
  std::vector<Object*> found;
  // Searching from the manager must pass down through the region to reach its portal.
  rooms.manager->GetAllObjectsByName("door", found);
  EXPECT_NE(std::find(found.begin(), found.end(), rooms.aToB.Get()), found.end());
}

TEST(ConvexRegion, HoldsItsPortalsByCount) {
  SmartPointer<Portal> kept(new Portal({{0, 0, 0}}, nullptr, true));
  {
    SmartPointer<ConvexRegion> region(new ConvexRegion({kept}, nullptr));
    // One reference is the local pointer's and the other the region's.
    EXPECT_EQ(kept->GetReferences(), 2);
  }
  EXPECT_EQ(kept->GetReferences(), 1) << "the region releases, not deletes, its portals";
}

}  // namespace

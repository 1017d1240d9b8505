/*
 * Builds a scene graph of two turning objects and a camera, and separately produces the text of
 * the effect that one of them is drawn by. The sphere carries its shader programs and constants
 * directly, while the box carries only the effect file's name. The two public functions therefore
 * meet only through that name: the text from effect_text has to be available under the name passed
 * to build. Both objects take their motion from the same helper with the same period, so they turn
 * in step.
 */
#include "tools/make_scene/shader_scene.hpp"

#include <cmath>
#include <cstdio>

#include "engine/core/Quaternion.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/extras/CgFXState.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "tools/make_scene/default_scene.hpp"

namespace shader_scene {

using default_scene::make_cube;
using default_scene::make_depth_test;

namespace {

constexpr float PI = 3.14159265358979f;

// Placed by OpenGL's matrices; the colour is the object-space normal mapped from [-1, 1] to
// [0, 1].
constexpr char BALL_VERTEX_PROGRAM[] = R"(!!ARBvp1.0
PARAM mvp[4] = { state.matrix.mvp };
PARAM half = { 0.5, 0.5, 0.5, 1.0 };
TEMP colour;
DP4 result.position.x, mvp[0], vertex.position;
DP4 result.position.y, mvp[1], vertex.position;
DP4 result.position.z, mvp[2], vertex.position;
DP4 result.position.w, mvp[3], vertex.position;
MAD colour, vertex.normal, half, half;
MOV colour.w, half.w;
MOV result.color, colour;
END
)";

// With normal (1, 0, 0) the vertex program gives (1, 0.5, 0.5), and a tint of (1, 0.75, 0.5) turns
// that into (1, 0.375, 0.25).
constexpr char BALL_PIXEL_PROGRAM[] = R"(!!ARBfp1.0
MUL result.color, fragment.color, program.local[0];
END
)";

constexpr int VERTEX_VERSION = 9, PIXEL_VERSION = 10;

// A sphere of `radius` about the origin, `rings` steps from pole to pole and `sides` around.
SmartPointer<TriMesh> make_sphere(float radius, int rings, int sides) {
  // One more column than sides and one more row than rings, because the last column repeats the
  // first at a full turn and both poles are rows of their own. With 24 rings and 32 sides that is
  // 33 * 25 = 825 vertices.
  const int columns = sides + 1, rows = rings + 1;
  const int vertex_count = columns * rows;
  auto* positions = new SmartVector3fDataContainer(vertex_count);
  auto* normals = new SmartVector3fDataContainer(vertex_count);
  for (int i = 0; i < columns; ++i) {
    const float around = 2.0f * PI * float(i) / float(sides);
    for (int j = 0; j < rows; ++j) {
      const float down = PI * float(j) / float(rings);
      const Vector3 normal(std::sin(down) * std::cos(around), std::cos(down),
                           std::sin(down) * std::sin(around));
      // Vertices are stored column by column, from pole to pole, so the next ring is at v + 1 and
      // the next side at v + rows. The index loop below relies on this layout.
      const size_t v = size_t(i) * size_t(rows) + size_t(j);
      positions->GetElements()[v] = radius * normal;
      normals->GetElements()[v] = normal;
    }
  }
  // Two triangles for each cell of the grid, 2 * 32 * 24 = 1536 for the ball. The cells touching a
  // pole have one triangle collapsed to no area, which keeps the count and the loop uniform.
  const int triangle_count = 2 * sides * rings;
  auto* indices = new SmartIntDataContainer(3 * triangle_count);
  int32_t* index = indices->GetArray();
  for (int i = 0; i < sides; ++i)
    for (int j = 0; j < rings; ++j) {
      const int32_t a = i * rows + j, b = (i + 1) * rows + j;
      // Both triangles run counter-clockwise seen from outside the sphere; swapping two corners
      // would turn the faces inward.
      const int32_t corners[6] = {a, b, a + 1, a + 1, b, b + 1};
      for (int32_t corner : corners) *index++ = corner;
    }
  return new TriMesh(vertex_count, positions, normals, nullptr, nullptr, triangle_count, indices);
}

// One turn about `axis` in TURN_SECONDS at `place`, looping.
KeyframeController* make_turn(const char* name, const Vector3& axis, const Vector3& place) {
  // Five keys put a quarter turn between neighbours: 0, 90, 180, 270 and 360 degrees. A start and
  // an end key alone would describe the same orientation, leaving nothing to interpolate between.
  constexpr int KEYS = 5;
  float times[KEYS];
  Vector3 places[KEYS];
  Quaternion turns[KEYS];
  float scales[KEYS];
  for (int k = 0; k < KEYS; ++k) {
    times[k] = float(TURN_SECONDS) * float(k) / float(KEYS - 1);
    turns[k].FromAngleAxis(2.0f * PI * float(k) / float(KEYS - 1), axis);
    // Place and scale are the same at every key, so only the rotation varies.
    places[k] = place;
    scales[k] = 1.0f;
  }
  auto* turn = new KeyframeController;
  turn->SetName(name);
  turn->SetSharedQuantity(KEYS);
  turn->SetSharedTimes(times);
  turn->SetTranslateKeys(places);
  turn->SetRotateKeys(turns);
  turn->SetScaleKeys(scales);
  // The last key is a whole turn from the first, so wrapping from the end time to 0 shows no jump.
  turn->SetRepeat(Controller::RT_WRAP);
  turn->SetMinTime(0.0f);
  turn->SetMaxTime(float(TURN_SECONDS));
  return turn;
}

SmartPointer<TriMesh> make_ball() {
  SmartPointer<TriMesh> ball = make_sphere(1.1f, 24, 32);
  ball->SetName(BALL_NAME);
  SmartPointer<ShaderConstants> vertex_table(new ShaderConstants);
  const int32_t texcoords[VertexShader::TEXCOORD_HINTS] = {};
  SmartPointer<VertexShader> vertex(new VertexShader(vertex_table, 1, 1, 0, texcoords));
  vertex->SetName("ball vertex program");
  vertex->SetProgram(0, BALL_VERTEX_PROGRAM);
  vertex->SetVersion(0, VERTEX_VERSION);
  SmartPointer<ShaderConstants> pixel_table(new ShaderConstants);
  // The tint goes to register 0 because the pixel program reads program.local[0]; the two numbers
  // have to change together.
  pixel_table->AddConstant("tint", 0, 1, ShaderConst::TYPE_STORED, 0, BALL_TINT);
  SmartPointer<PixelShader> pixel(new PixelShader(pixel_table));
  pixel->SetName("ball pixel program");
  pixel->SetProgram(0, BALL_PIXEL_PROGRAM);
  pixel->SetVersion(0, PIXEL_VERSION);
  ball->SetVertexShader(vertex);
  ball->SetVertexShaderConstants(vertex_table);
  ball->SetPixelShader(pixel);
  ball->SetPixelShaderConstants(pixel_table);
  ball->AppendEffectState(new EffectModel);
  const Vector3 place(-1.6f, 0.0f, 0.0f);
  ball->AttachController(make_turn("ball turn", Vector3::UNIT_Y, place));
  // The same place as in the controller's keys, so the ball's initial position agrees with its
  // animation.
  ball->localTranslate = place;
  return ball;
}

SmartPointer<TriMesh> make_effect_box(const char* effect_file) {
  SmartPointer<TriMesh> box = make_cube(BOX_NAME, 0.75f);
  auto* state = new CgFXState;
  state->SetEnabled(true);
  // The editing host finds the document's effect file by this name.
  state->SetName(effect_file);
  box->PutRenderState(state);
  box->AppendEffectState(new EffectModel);
  Vector3 tilted(1.0f, 1.0f, 0.3f);
  // The axis has length of about 1.45 before this; an angle and axis give a unit quaternion only
  // when the axis has unit length.
  tilted.Normalize();
  const Vector3 place(1.6f, 0.0f, 0.0f);
  box->AttachController(make_turn("box turn", tilted, place));
  box->localTranslate = place;
  return box;
}

}  // namespace

std::string effect_text() {
  // The finished text has to fit here with its terminator, since snprintf cuts off whatever is
  // longer. The text is also a format string: a literal percent sign added to it must be doubled,
  // and its eight number fields must match the arguments in order.
  char text[2048];
  std::snprintf(text, sizeof text, R"(// The shader scene's box: a base colour, then a second colour added onto it.
float4x4 wvp : WorldViewProjection;
float4 base = {%.3f, %.3f, %.3f, %.3f};
float4 added = float4(%.3f, %.3f, %.3f, %.3f);
technique TwoColours {
  pass Base {
    DepthTestEnable = true;
    VertexProgram = asm {
      !!ARBvp1.0
      PARAM m[4] = { program.local[0..3] };
      DP4 result.position.x, m[0], vertex.position;
      DP4 result.position.y, m[1], vertex.position;
      DP4 result.position.z, m[2], vertex.position;
      DP4 result.position.w, m[3], vertex.position;
      END
    };
    VertexProgramLocalParameter[0] = wvp;
    FragmentProgram = asm {
      !!ARBfp1.0
      MOV result.color, program.local[0];
      END
    };
    FragmentProgramLocalParameter[0] = base;
  }
  pass Added {
    BlendEnable = true;
    BlendFunc = int2(One, One);
    DepthMask = false;
    VertexProgram = asm {
      !!ARBvp1.0
      PARAM m[4] = { program.local[0..3] };
      DP4 result.position.x, m[0], vertex.position;
      DP4 result.position.y, m[1], vertex.position;
      DP4 result.position.z, m[2], vertex.position;
      DP4 result.position.w, m[3], vertex.position;
      END
    };
    VertexProgramLocalParameter[0] = wvp;
    FragmentProgram = asm {
      !!ARBfp1.0
      MOV result.color, program.local[1];
      END
    };
    FragmentProgramLocalParameter[1] = added;
  }
}
)",
                double(BOX_BASE[0]), double(BOX_BASE[1]), double(BOX_BASE[2]), double(BOX_BASE[3]),
                double(BOX_ADDED[0]), double(BOX_ADDED[1]), double(BOX_ADDED[2]), double(BOX_ADDED[3]));
  return text;
}

// The effect file is neither opened nor checked here; its name is only handed on to the box's
// state.
SmartPointer<Node> build(const char* effect_file) {
  SmartPointer<Node> root(new Node);
  root->SetName("shader scene");

  root->PutRenderState(make_depth_test());

  root->AddChild(make_ball());
  root->AddChild(make_effect_box(effect_file));

  auto* camera = new Camera;
  camera->SetName(CAMERA_NAME);
  constexpr float FIELD_OF_VIEW = 50.0f;
  camera->SetFieldOfView(FIELD_OF_VIEW);
  // From z = 6 the ball, of radius 1.1 around z = 0, lies between about 4.9 and 7.1 in depth, well
  // inside the near and far planes at 0.5 and 100.
  camera->SetFrustum(FIELD_OF_VIEW, 4.0f / 3.0f, 0.5f, 100.0f);
  SmartPointer<CameraNode> node(new CameraNode(camera));
  node->SetName(CAMERA_NAME);
  // The node's identity rotation looks down its -z axis with +y up.
  node->localTranslate = Vector3(0.0f, 0.0f, 6.0f);
  root->AddChild(node);
  return root;
}

}  // namespace shader_scene

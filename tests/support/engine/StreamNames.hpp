#pragma once
// The stream names of the engine, shared by the tests of every engine folder: each folder
// checks the classes it registers against this one list.

namespace engine_test {

// Every class the stream can name, and whether the stream may create it. Renderers are
// built by code and never appear. Engine folders add their classes as they are built.
struct KnownClass {
  const char* name;
  bool creatable;
};
inline constexpr KnownClass KNOWN_STREAM_NAMES[] = {
    {"Object", false}, {"Spatial", false}, {"Node", true}, {"BillboardNode", true}, {"CameraNode", true},
    {"CameraTargetNode", true}, {"LightNode", true}, {"SwitchNode", true}, {"DlodNode", true},
    {"BspNode", true}, {"BspTree", true}, {"ConvexRegion", true}, {"ConvexRegionManager", true},
    {"BumpMap", true}, {"GlossMap", true}, {"LightTargetNode", true}, {"PlanarReflection", true},
    {"PlanarShadow", true}, {"Geometry", false}, {"TriMesh", true}, {"ClodMesh", true},
    {"TerrainPage", true}, {"Polypoint", true}, {"Polyline", true}, {"Particles", true},
    {"BezierMesh", true}, {"ScreenPolygon", true}, {"RenderState", false}, {"AlphaState", true},
    {"BlendingState", true}, {"CullState", true}, {"DitherState", true}, {"FogState", true},
    {"LightState", true}, {"MaterialState", true}, {"PolygonOffsetState", true}, {"ShadeState", true},
    {"TextureState", true}, {"VertexColorState", true}, {"WireframeState", true}, {"ZBufferState", true},
    {"CgFXState", true}, {"Light", false}, {"AmbientLight", true}, {"DirectionalLight", true},
    {"PointLight", true}, {"SpotLight", true}, {"Camera", true}, {"OpenGLCamera", true},
    {"Texture", true}, {"Image", true}, {"SmartDataContainer", false}, {"SmartIntDataContainer", true},
    {"SmartVector3fDataContainer", true}, {"SmartVector2fDataContainer", true},
    {"SmartColorRGBDataContainer", true}, {"Controller", false}, {"KeyframeController", true},
    {"OstiController", false}, {"FloatOstiController", true}, {"IntOstiController", true},
    {"ColorRGBOstiController", true}, {"QuaternionOstiController", true}, {"Vector2OstiController", true},
    {"Vector3OstiController", true}, {"EulerOstiController", true}, {"MorphOstiController", true},
    {"IVector3OstiController", true}, {"IKController", true}, {"SkinController", true},
    {"ParticleController", true}, {"PointController", true}, {"EffectState", false},
    {"EffectModel", true}, {"EffectBillboard", true}, {"EffectStream", true}, {"EffectMetaballs", true},
    {"EffectSpikes", true}, {"EffectTexDisplacement", true}, {"EffectBillboardWithTrail", true},
    {"EffectTCBCurveField", true}, {"EffectTCBCurveMorph", true}, {"EffectTexTransformer", true},
    {"Shader", false}, {"VertexShader", true}, {"PixelShader", true}, {"ShaderConst", true},
    {"ShaderConstants", true}, {"IKJoint", true}, {"IKGoal", true}, {"Portal", true},
    {"BezierPatch", false}, {"BezierTriangle", false}, {"BezierRectangle", false},
    {"BezierCylinder", false}, {"BezierTriangle2", true}, {"BezierTriangle3", true},
    {"BezierRectangle2", true}, {"BezierRectangle3", true}, {"BezierCylinder2", true},
    {"BezierCylinder3", true},
};
}  // namespace engine_test

#pragma once
// The stream passes that reach geometry and data containers, on the stream's current
// registration: the caller runs Stream::RegisterAll before them and Stream::ClearRegistry
// after them, as around Stream::FinishLoad. Without a registration they do nothing.

class Stream;

// SetBufferUsage of every registered geometry.
void SetGeometryBufferUsage(Stream& stream);
// CreateBuffer of every registered data container; with no buffer backend installed the
// containers keep drawing from client memory.
void CreateVertexBuffers(Stream& stream);
// DeleteBuffer of every registered data container.
void DeleteVertexBuffers(Stream& stream);

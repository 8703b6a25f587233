// The one unit of a precompiled header's host target (cmake/VeltroPch.cmake).

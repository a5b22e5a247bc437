#pragma once

/// Marks the classes and functions of the product interface, which every plug-in that carries the core exports.
/// Everything else stays private to its plug-in.
#define TAVO_EXPORT __attribute__((visibility("default")))

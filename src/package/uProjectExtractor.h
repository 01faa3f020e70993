// The resource package attached behind the program image: a marker (stored with every
// byte increased by one), a resource count and sized resources back to back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qm {

// Kept in its plain form; the scan adds one to each byte while comparing, so the program
// image never holds the stored form and the scan may start at the first byte.
inline constexpr char PackageMarker[] = "{QZRESROURCE}";
inline constexpr int PackageMarkerLength = 13;
// Scanning and copying move data through a fixed buffer of this size.
inline constexpr int PackageBlockSize = 1001;

// Finds the first stored marker in FileName. On success Offset is the position of the count
// field (the byte right after the marker) and Count the resource count stored there. When
// nothing is found (or the file cannot be read) the result is false and both are untouched.
bool FindPackage(const std::string& FileName, int32_t& Offset, int32_t& Count);
// The same in a file open for reading (read from its start; where it is left is unspecified).
bool FindPackageIn(std::FILE* File, int32_t& Offset, int32_t& Count);

// Copies resource k to Destinations[k] for every k below both the stored count and the
// number of destinations; a later resource replaces an earlier one that went to the same
// path. An empty destination string means "read past this resource, write no file". A
// package cut short writes the crossing resource as far as it goes and leaves every later
// destination empty. Reports nothing; without a package no file is created.
void ExtractPackage(const std::string& FileName, const std::vector<std::string>& Destinations);

}  // namespace qm

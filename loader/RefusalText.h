// Texts that say precisely why an image was refused, for tools and tests.
// The program itself never asks.
#pragma once

#include <string>

#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "loader/PeImports.h"

std::string DescribeVerdict(const ImageVerdict& verdict);
std::string DescribeRelocationOutcome(const RelocationOutcome& outcome);
std::string DescribeImportOutcome(const ImportOutcome& outcome);
std::string DescribeRefusal(const LoadRefusal& refusal);

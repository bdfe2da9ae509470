// The program's start-up and shutdown: its program-wide objects, the order of
// the steps, and the dressing of the main window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "app/SystemLook.h"

// The whole run of the program; returns the exit code.
int RunProgram();

void CreateGlobals();
void LoadSkinLibrary();
void StartGdiplus();
// The exit routine: releases the program-wide objects, once.
void ReleaseGlobals();

void OnMainWindowCreated(HWND window);
// Dresses host for the user's look: the light or dark skin, opacity (default
// 240) and shadow (default size 7); under high contrast opaque and shadowless.
void ApplyAppearance(HWND host, std::optional<int32_t> size, std::optional<int32_t> opacity);
// Dresses host as appearance says: its skin, opacity and shadow.
void Dress(HWND host, const Appearance& appearance);
// The main window's look-changed handler: dresses it again for the look now.
void OnSystemLookChanged(HWND window);

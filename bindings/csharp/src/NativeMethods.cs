// The nine exports of the native library exactly as velmar/VelmarBridge.h declares them.

using System;
using System.Runtime.InteropServices;

namespace Velmar
{
    /// <summary>
    /// The native declarations. Every export uses the cdecl convention (the only one on x86-64;
    /// on 32-bit Windows it must be said). The header's <c>bool</c> is one byte, so every bool
    /// is marshalled as <c>I1</c>: the runtime's default is the four-byte Windows BOOL, which would
    /// read three bytes the library never set. Texts are passed as NUL-terminated UTF-8 byte
    /// arrays and read back from pointers by <see cref="Utf8"/>, never through the runtime's
    /// string marshalling: that would free the library's own <c>GetLanguage</c> text after
    /// copying it, and it picks the process's code page instead of UTF-8 on Windows.
    /// </summary>
    internal static class NativeMethods
    {
        // "VelmarBridge": VelmarBridge.dll on Windows, libVelmarBridge.so on Linux.
        internal const string Library = "VelmarBridge";

        /// <summary>The log callback: one NUL-terminated line, valid only during the call.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void LogCallback(IntPtr text);

        [DllImport(Library, EntryPoint = "Startup", CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool Startup(LogCallback logCallback);

        [DllImport(Library, EntryPoint = "Shutdown", CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool Shutdown();

        [DllImport(Library, EntryPoint = "Update", CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Update();

        [DllImport(Library, EntryPoint = "GetLanguage", CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr GetLanguage();

        [DllImport(Library, EntryPoint = "IsIGOUp", CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool IsIGOUp();

        [DllImport(Library, EntryPoint = "SetRichPresence",
                   CallingConvention = CallingConvention.Cdecl)]
        internal static extern void SetRichPresence(byte[] text);

        [DllImport(Library, EntryPoint = "CompleteAchievement",
                   CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool CompleteAchievement(int id);

        [DllImport(Library, EntryPoint = "IsAchievementComplete",
                   CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool IsAchievementComplete(int id);

        [DllImport(Library, EntryPoint = "IsAchievementRequestFinished",
                   CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool IsAchievementRequestFinished();
    }

    /// <summary>UTF-8 texts to and from the library.</summary>
    internal static class Utf8
    {
        /// <summary>The text as UTF-8 with a terminating NUL, or null for null.</summary>
        internal static byte[] ToNative(string text)
        {
            if (text == null) return null;
            int length = System.Text.Encoding.UTF8.GetByteCount(text);
            byte[] bytes = new byte[length + 1];
            System.Text.Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        /// <summary>
        /// The NUL-terminated UTF-8 text at the pointer, copied, or null for a null pointer.
        /// Bytes that are no UTF-8 become U+FFFD.
        /// </summary>
        internal static string FromNative(IntPtr text)
        {
            if (text == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return System.Text.Encoding.UTF8.GetString(bytes);
        }
    }
}

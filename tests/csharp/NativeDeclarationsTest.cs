// What the sessions cannot show on this platform: the declarations' calling convention and
// bool size matter on 32-bit Windows, where a wrong one corrupts the stack or reads bytes the
// library never set, while x86-64 Linux has one convention and returns bools zero-extended.
// And the UTF-8 texts exactly, terminator included.

using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using NUnit.Framework;

namespace Velmar.Tests
{
    [TestFixture]
    public class NativeDeclarationsTest
    {
        private static readonly Type NativeMethods =
            typeof(Bridge).Assembly.GetType("Velmar.NativeMethods", true);
        private static readonly Type Utf8 = typeof(Bridge).Assembly.GetType("Velmar.Utf8", true);

        private static readonly string[] Exports = {
            "CompleteAchievement", "GetLanguage", "IsAchievementComplete",
            "IsAchievementRequestFinished", "IsIGOUp", "SetRichPresence", "Shutdown", "Startup",
            "Update"};

        private static MethodInfo[] Imports()
        {
            return NativeMethods.GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                .Where(m => m.GetCustomAttributes(typeof(DllImportAttribute), false).Length > 0)
                .ToArray();
        }

        [Test]
        public void TheNineExportsAreImportedWithTheHeadersConventionAndTypes()
        {
            MethodInfo[] imports = Imports();
            CollectionAssert.AreEquivalent(
                Exports, imports.Select(m => ((DllImportAttribute)m.GetCustomAttributes(
                                                  typeof(DllImportAttribute), false)[0])
                                                 .EntryPoint));
            foreach (MethodInfo import in imports)
            {
                DllImportAttribute dll = (DllImportAttribute)import.GetCustomAttributes(
                    typeof(DllImportAttribute), false)[0];
                Assert.AreEqual("VelmarBridge", dll.Value, import.Name);
                Assert.AreEqual(CallingConvention.Cdecl, dll.CallingConvention, import.Name);
                foreach (ParameterInfo parameter in import.GetParameters().Concat(new[] {import.ReturnParameter}))
                {
                    if (parameter.ParameterType != typeof(bool)) continue;
                    object[] marshal = parameter.GetCustomAttributes(typeof(MarshalAsAttribute), false);
                    Assert.AreEqual(1, marshal.Length, import.Name + " marshals its bool as the default BOOL");
                    Assert.AreEqual(UnmanagedType.I1, ((MarshalAsAttribute)marshal[0]).Value,
                                    import.Name);
                }
                // Texts never pass through the runtime's string marshalling.
                Assert.IsFalse(import.GetParameters().Any(p => p.ParameterType == typeof(string)),
                               import.Name);
                Assert.AreNotEqual(typeof(string), import.ReturnType, import.Name);
            }

            Type callback = NativeMethods.GetNestedType("LogCallback", BindingFlags.NonPublic);
            object[] pointer = callback.GetCustomAttributes(typeof(UnmanagedFunctionPointerAttribute), false);
            Assert.AreEqual(1, pointer.Length);
            Assert.AreEqual(CallingConvention.Cdecl,
                            ((UnmanagedFunctionPointerAttribute)pointer[0]).CallingConvention);
        }

        private static byte[] ToNative(string text)
        {
            return (byte[])Utf8.GetMethod("ToNative", BindingFlags.Static | BindingFlags.NonPublic)
                .Invoke(null, new object[] {text});
        }

        private static string FromNative(IntPtr text)
        {
            return (string)Utf8.GetMethod("FromNative", BindingFlags.Static | BindingFlags.NonPublic)
                .Invoke(null, new object[] {text});
        }

        [Test]
        public void TextsTravelAsNulTerminatedUtf8()
        {
            string[] texts = {"", "Menu", "Über Ålesund – 東京", "a😀b"};
            foreach (string text in texts)
            {
                byte[] native = ToNative(text);
                byte[] utf8 = Encoding.UTF8.GetBytes(text);
                CollectionAssert.AreEqual(utf8.Concat(new byte[] {0}).ToArray(), native, text);

                IntPtr copy = Marshal.AllocHGlobal(native.Length);
                try
                {
                    Marshal.Copy(native, 0, copy, native.Length);
                    Assert.AreEqual(text, FromNative(copy));
                }
                finally
                {
                    Marshal.FreeHGlobal(copy);
                }
            }
            Assert.IsNull(ToNative(null));
            Assert.IsNull(FromNative(IntPtr.Zero));
        }
    }
}

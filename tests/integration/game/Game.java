import java.io.File;
import java.io.PrintStream;
import java.nio.file.Files;

// A stand-in game: what it does is chosen by its first argument.
public class Game {
    public static void main(String[] args) throws Exception {
        PrintStream out = System.out;
        switch (args[0]) {
            case "exit": {
                out.print("out-" + args[1] + "\n");
                out.flush();
                System.err.print("err-" + args[1] + "\n");
                System.err.flush();
                out.print("tail-" + args[1]);  // no line feed at the very end
                out.flush();
                System.exit(Integer.parseInt(args[1]));
            }
            case "killed": {
                // Ended by a signal from another process, as by the system's memory killer.
                String pid = String.valueOf(ProcessHandle.current().pid());
                new ProcessBuilder("kill", "-KILL", pid).start().waitFor();
                Thread.sleep(120000);
                System.exit(0);
            }
            case "sleep":
                Thread.sleep(120000);
                System.exit(0);
            case "disconnect": {
                // The voice-chat line arrives in two writes and ends in CR LF.
                Thread.sleep(500);
                out.print("[12:00:01] [Render thread/INFO] [voicechat/]: [voice");
                out.flush();
                Thread.sleep(300);
                out.print("chat] Disconnecting voicechat\r\n");
                out.flush();
                Thread.sleep(4000);
                System.exit(7);
            }
            case "fds": {
                for (File f : new File("/proc/self/fd").listFiles()) {
                    try {
                        out.print(f.getName() + " " + Files.readSymbolicLink(f.toPath()) + "\n");
                    } catch (Exception e) {
                        // the descriptor of the listing itself is gone by now
                    }
                }
                out.print("fds-done\n");
                out.flush();
                System.exit(0);
            }
            case "cmdline": {
                // The command line as the system holds it, byte for byte (NUL-separated).
                out.write(Files.readAllBytes(new File("/proc/self/cmdline").toPath()));
                out.print("\ncmdline-done\n");
                out.flush();
                System.exit(0);
            }
            default:
                System.exit(99);
        }
    }
}

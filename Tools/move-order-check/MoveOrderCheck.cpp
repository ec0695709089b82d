// A compiler plugin for clang that refuses an expression whose operands both move a value and use
// it otherwise: `report(text + cause->description, std::move(cause))`. The operands of a call are
// evaluated in an unspecified order, and compilers differ: clang evaluates them left to right, GCC
// often right to left, so such a line works in a clang build and reads a moved-from value in a GCC
// build. The tests are built by clang, the program users run by GCC: this check runs inside the
// tests' build (cmake/VarnelMoveOrderCheck.cmake) so that a fault of that kind fails there.
//
// Operands checked: the arguments of calls, of overloaded operators other than those C++17
// sequences (<<, >>, assignments, [], ->*, &&, || and the comma) and of constructors called with
// parentheses. A move is std::move or std::forward of a variable, of a member of one or of this;
// a use is any other mention of the same variable or member (a mention of a whole variable also
// uses its members), including a lambda's copy of it. What the called functions read of it is not
// followed.
#include "clang/AST/ASTConsumer.h"
#include "clang/AST/ASTContext.h"
#include "clang/AST/ExprCXX.h"
#include "clang/AST/RecursiveASTVisitor.h"
#include "clang/Basic/Diagnostic.h"
#include "clang/Basic/SourceManager.h"
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Frontend/FrontendPluginRegistry.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace clang;

// What an expression names: a variable (or this, when `root` is null) and, when it names a member
// of it, the member taken directly of that root.
struct Place {
    const ValueDecl* root = nullptr;
    const ValueDecl* member = nullptr;
    bool valid = false;
};

bool overlaps(const Place& moved, const Place& used) {
    return moved.valid && used.valid && moved.root == used.root &&
           (moved.member == nullptr || used.member == nullptr || moved.member == used.member);
}

// The place an expression names, seen through parentheses, casts and member accesses.
Place placeOf(const Expr* expression) {
    expression = expression->IgnoreParenImpCasts();
    const ValueDecl* member = nullptr;
    while (const auto* access = dyn_cast<MemberExpr>(expression)) {
        member = access->getMemberDecl();
        expression = access->getBase()->IgnoreParenImpCasts();
    }
    if (const auto* reference = dyn_cast<DeclRefExpr>(expression)) {
        if (const auto* variable = dyn_cast<VarDecl>(reference->getDecl())) return {variable, member, true};
        return {};
    }
    if (isa<CXXThisExpr>(expression) && member != nullptr) return {nullptr, member, true};
    return {};
}

bool isMove(const CallExpr* call) {
    if (call->getNumArgs() != 1) return false;
    StringRef name;
    if (const FunctionDecl* callee = call->getDirectCallee()) {
        if (!callee->isInStdNamespace() || callee->getIdentifier() == nullptr) return false;
        name = callee->getName();
    } else if (const auto* lookup = dyn_cast<UnresolvedLookupExpr>(call->getCallee()->IgnoreImpCasts())) {
        // In a template, before its instantiation: std::move<T>(value).
        const NestedNameSpecifier* qualifier = lookup->getQualifier();
        const NamespaceDecl* space = qualifier != nullptr ? qualifier->getAsNamespace() : nullptr;
        if (space == nullptr || !space->isStdNamespace() || !lookup->getName().isIdentifier()) return false;
        name = lookup->getName().getAsIdentifierInfo()->getName();
    } else {
        return false;
    }
    return name == "move" || name == "forward";
}

struct Mention {
    Place place;
    const Expr* where;
};

// Collects the moves and the other mentions of an operand, without entering what runs later (a
// lambda's body) or never (unevaluated operands).
class Mentions {
public:
    std::vector<Mention> moves;
    std::vector<Mention> uses;

    void collect(const Stmt* statement) {
        if (statement == nullptr) return;
        if (const auto* lambda = dyn_cast<LambdaExpr>(statement)) {
            // Its copies are made now; what it captures by reference is read only when it runs.
            auto capture = lambda->capture_begin();
            for (const Expr* init : lambda->capture_inits()) {
                const bool byReference = capture != lambda->capture_end() && capture->capturesVariable() &&
                                         capture->getCaptureKind() == LCK_ByRef;
                if (init != nullptr && !byReference) collect(init);
                if (capture != lambda->capture_end()) ++capture;
            }
            return;
        }
        if (isa<UnaryExprOrTypeTraitExpr>(statement) || isa<CXXDefaultArgExpr>(statement) ||
            isa<CXXNoexceptExpr>(statement))
            return;
        if (const auto* call = dyn_cast<CallExpr>(statement); call != nullptr && isMove(call)) {
            const Place place = placeOf(call->getArg(0));
            if (place.valid) {
                moves.push_back({place, call});
                return;
            }
        }
        if (const auto* expression = dyn_cast<Expr>(statement);
            expression != nullptr && (isa<MemberExpr>(expression) || isa<DeclRefExpr>(expression))) {
            const Place place = placeOf(expression);
            if (place.valid) {
                uses.push_back({place, expression});
                return;
            }
        }
        for (const Stmt* child : statement->children())
            collect(child);
    }
};

class Checker : public RecursiveASTVisitor<Checker> {
public:
    explicit Checker(ASTContext& context) : context_(context) {
        DiagnosticsEngine& diagnostics = context.getDiagnostics();
        error_ = diagnostics.getCustomDiagID(DiagnosticsEngine::Error,
                                             "'%0' is used by one operand and moved by another: operands are "
                                             "evaluated in an unspecified order, and another compiler may "
                                             "move it first");
        note_ = diagnostics.getCustomDiagID(DiagnosticsEngine::Note, "moved here");
    }

    bool shouldVisitTemplateInstantiations() const { return false; }

    bool VisitCallExpr(CallExpr* call) {
        if (const auto* operatorCall = dyn_cast<CXXOperatorCallExpr>(call)) {
            switch (operatorCall->getOperator()) {
                case OO_LessLess:
                case OO_GreaterGreater:
                case OO_Equal:
                case OO_PlusEqual:
                case OO_MinusEqual:
                case OO_StarEqual:
                case OO_SlashEqual:
                case OO_PercentEqual:
                case OO_AmpEqual:
                case OO_PipeEqual:
                case OO_CaretEqual:
                case OO_LessLessEqual:
                case OO_GreaterGreaterEqual:
                case OO_Subscript:
                case OO_ArrowStar:
                case OO_AmpAmp:
                case OO_PipePipe:
                case OO_Comma:
                    return true;
                case OO_Call:
                    // The called object comes before its arguments.
                    check(call->getBeginLoc(), {call->arg_begin() + 1, call->arg_end()});
                    return true;
                default:
                    break;
            }
        }
        check(call->getBeginLoc(), {call->arg_begin(), call->arg_end()});
        return true;
    }

    bool VisitCXXConstructExpr(CXXConstructExpr* construction) {
        if (!construction->isListInitialization())
            check(construction->getBeginLoc(), {construction->arg_begin(), construction->arg_end()});
        return true;
    }

private:
    void check(SourceLocation location, std::vector<const Expr*> operands) {
        if (operands.size() < 2) return;
        const SourceManager& sources = context_.getSourceManager();
        if (location.isInvalid() || sources.isInSystemHeader(sources.getExpansionLoc(location))) return;
        std::vector<Mentions> mentions(operands.size());
        bool anyMove = false;
        for (std::size_t index = 0; index < operands.size(); ++index) {
            mentions[index].collect(operands[index]);
            anyMove = anyMove || !mentions[index].moves.empty();
        }
        if (!anyMove) return;
        for (std::size_t moving = 0; moving < operands.size(); ++moving)
            for (const Mention& move : mentions[moving].moves)
                for (std::size_t using_ = 0; using_ < operands.size(); ++using_) {
                    if (using_ == moving) continue;
                    const auto report = [&](const Mention& use) {
                        DiagnosticsEngine& diagnostics = context_.getDiagnostics();
                        const ValueDecl* named =
                            move.place.member != nullptr ? move.place.member : move.place.root;
                        diagnostics.Report(use.where->getBeginLoc(), error_)
                            << (named != nullptr ? named->getNameAsString() : std::string("this"));
                        diagnostics.Report(move.where->getBeginLoc(), note_);
                    };
                    for (const Mention& use : mentions[using_].uses)
                        if (overlaps(move.place, use.place)) return report(use);
                    // Moved twice: the second move finds a moved-from value, whichever comes first.
                    for (const Mention& other : mentions[using_].moves)
                        if (using_ > moving && overlaps(move.place, other.place)) return report(other);
                }
    }

    ASTContext& context_;
    unsigned error_ = 0;
    unsigned note_ = 0;
};

class Consumer : public ASTConsumer {
public:
    void HandleTranslationUnit(ASTContext& context) override {
        Checker checker(context);
        checker.TraverseDecl(context.getTranslationUnitDecl());
    }
};

class Action : public PluginASTAction {
protected:
    std::unique_ptr<ASTConsumer> CreateASTConsumer(CompilerInstance&, StringRef) override {
        return std::make_unique<Consumer>();
    }
    bool ParseArgs(const CompilerInstance&, const std::vector<std::string>&) override { return true; }
    ActionType getActionType() override { return AddBeforeMainAction; }
};

}  // namespace

static FrontendPluginRegistry::Add<Action> registration(
    "varnel-move-order-check", "refuses operands that use a value another one moves");

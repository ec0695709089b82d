// A compiler plugin for clang that refuses an expression whose operands both move a value and use
// it otherwise: `report(text + cause->description, std::move(cause))`. The operands of a call are
// evaluated in an unspecified order, and compilers differ: clang evaluates them left to right, GCC
// often right to left, so such a line works in a clang build and reads a moved-from value in a GCC
// build. The tests are built by clang, the program users run by GCC: this check runs inside the
// tests' build (cmake/VarnelMoveOrderCheck.cmake) so that a fault of that kind fails there.
//
// Operands checked: the arguments of calls, the operands of operators other than those C++17
// sequences (<<, >>, assignments, [], ->*, .*, &&, ||, the comma and the conditional), built-in or
// overloaded, and the arguments of constructors called with parentheses, in a template's definition
// too (T(a, b) and T value(a, b) of a type not yet known).
// A move is std::move, std::forward or a static_cast to an rvalue reference of a place, the place
// std::exchange takes the value of, or a unique_ptr's release(). A place is a variable or *this and
// the path of members and elements taken of it: `cause->description`, `(*owner).name`, `lines[0]`,
// `names.at(key)`; a pointer's pointee (smart or not) is a part of the pointer's place, a local
// reference and a structured binding name what they are bound to, and a call of a member function
// names the object it is called on (`describe()` names *this: it may read any member). A use is any
// other mention of a place that contains or is contained by the moved one (elements by the same
// index expression), including a lambda's copy of it. What the called functions read of it is
// otherwise not followed. An assignment's right side is evaluated before its left in C++17: a
// left side that reads what the right side moves is refused as well.
//
// A move that is itself an argument bound to a reference parameter (`T&&`, `const T&`, a forwarding
// reference) moves nothing yet: the callee takes the value only once it runs, after every argument,
// so `entries.emplace_back(std::move(name), name.size())` is let through. Such an argument still
// names the value: another argument that moves it first (into a parameter taken by value, or in a
// call of its own) is refused, and so is the same value bound twice, which the callee would move
// twice. A move inside a nested call stays a move: that call runs among the outer call's operands.
#include "clang/AST/ASTConsumer.h"
#include "clang/AST/ASTContext.h"
#include "clang/AST/ExprCXX.h"
#include "clang/AST/RecursiveASTVisitor.h"
#include "clang/Basic/Diagnostic.h"
#include "clang/Basic/SourceManager.h"
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Frontend/FrontendPluginRegistry.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace clang;

// One step from a place to a part of it: a member (by its declaration, or by its name in a template
// before instantiation) or an element (by the expression of its index).
struct Step {
    const ValueDecl* member = nullptr;
    DeclarationName name;
    const Expr* index = nullptr;
};

// What an expression names: a variable (or *this, when `root` is null) and the path of members and
// elements taken of it. A pointer's pointee, smart or not, is named by the pointer's place. A call
// of a member function names the object it is called on: the function may read any of its members.
struct Place {
    const ValueDecl* root = nullptr;
    std::vector<Step> path;
    // The index expressions met on the way, which are read where the place is named.
    std::vector<const Expr*> indices;
    bool valid = false;
};

bool sameStep(const ASTContext& context, const Step& first, const Step& second) {
    if ((first.index == nullptr) != (second.index == nullptr)) return false;
    if (first.index != nullptr) {
        llvm::FoldingSetNodeID firstID;
        llvm::FoldingSetNodeID secondID;
        first.index->Profile(firstID, context, true);
        second.index->Profile(secondID, context, true);
        return firstID == secondID;
    }
    if (first.member != nullptr && second.member != nullptr)
        return first.member->getCanonicalDecl() == second.member->getCanonicalDecl();
    const DeclarationName firstName = first.member != nullptr ? first.member->getDeclName() : first.name;
    const DeclarationName secondName = second.member != nullptr ? second.member->getDeclName() : second.name;
    return firstName == secondName;
}

// Two places overlap when one contains the other: the same root, and one path begins the other.
// Elements with different index expressions are taken to be different elements.
bool overlaps(const ASTContext& context, const Place& moved, const Place& used) {
    if (!moved.valid || !used.valid || moved.root != used.root) return false;
    const std::size_t common = std::min(moved.path.size(), used.path.size());
    for (std::size_t step = 0; step < common; ++step)
        if (!sameStep(context, moved.path[step], used.path[step])) return false;
    return true;
}

bool isStdFunction(const CallExpr* call, std::initializer_list<StringRef> names) {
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
    for (StringRef candidate : names)
        if (name == candidate) return true;
    return false;
}

// The operand a move takes its value from, or null when the expression is no move: std::move,
// std::forward, static_cast to an rvalue reference, std::exchange, and a unique_ptr's release().
const Expr* movedOperand(const Stmt* statement) {
    if (const auto* cast = dyn_cast<CXXStaticCastExpr>(statement))
        return cast->getTypeAsWritten()->isRValueReferenceType() ? cast->getSubExpr() : nullptr;
    if (const auto* call = dyn_cast<CXXMemberCallExpr>(statement)) {
        const CXXMethodDecl* method = call->getMethodDecl();
        const CXXRecordDecl* owner = method != nullptr ? method->getParent() : nullptr;
        if (method != nullptr && call->getNumArgs() == 0 && method->getIdentifier() != nullptr &&
            method->getName() == "release" && owner->isInStdNamespace() &&
            owner->getIdentifier() != nullptr && owner->getName() == "unique_ptr")
            return call->getImplicitObjectArgument();
        return nullptr;
    }
    if (const auto* call = dyn_cast<CallExpr>(statement);
        call != nullptr && !isa<CXXOperatorCallExpr>(call)) {
        if (call->getNumArgs() == 1 && isStdFunction(call, {"move", "forward"})) return call->getArg(0);
        if (call->getNumArgs() == 2 && isStdFunction(call, {"exchange"})) return call->getArg(0);
    }
    return nullptr;
}

Place placeOf(const ASTContext& context, const Expr* expression, int depth = 0);

// A local reference names what it was bound to (a reference alias, a structured binding's hidden
// variable); any other variable is a place of its own.
Place placeOfVariable(const ASTContext& context, const VarDecl* variable, int depth) {
    if (depth < 8 && variable->getType()->isReferenceType() && variable->isLocalVarDecl() &&
        variable->getInit() != nullptr && !isa<ParmVarDecl>(variable)) {
        const Expr* init = variable->getInit()->IgnoreParenImpCasts();
        if (const Expr* moved = movedOperand(init)) init = moved;
        Place place = placeOf(context, init, depth + 1);
        if (place.valid) return place;
    }
    Place place;
    place.root = variable;
    place.valid = true;
    return place;
}

Place placeOf(const ASTContext& context, const Expr* expression, int depth) {
    std::vector<Step> steps;  // from the outside in
    std::vector<const Expr*> indices;
    Place place;
    for (;;) {
        expression = expression->IgnoreParenImpCasts();
        if (const auto* access = dyn_cast<MemberExpr>(expression)) {
            if (const auto* method = dyn_cast<CXXMethodDecl>(access->getMemberDecl())) {
                if (method->isStatic()) return {};
            } else {
                steps.push_back({access->getMemberDecl(), {}, nullptr});
            }
            expression = access->getBase();
        } else if (const auto* access = dyn_cast<CXXDependentScopeMemberExpr>(expression)) {
            steps.push_back({nullptr, access->getMember(), nullptr});
            if (access->isImplicitAccess()) {
                place.valid = true;
                break;
            }
            expression = access->getBase();
        } else if (const auto* access = dyn_cast<UnresolvedMemberExpr>(expression)) {
            // A member function named before the template's instantiation.
            if (access->isImplicitAccess()) {
                place.valid = true;
                break;
            }
            expression = access->getBase();
        } else if (const auto* element = dyn_cast<ArraySubscriptExpr>(expression)) {
            steps.push_back({nullptr, {}, element->getIdx()});
            indices.push_back(element->getIdx());
            expression = element->getBase();
        } else if (const auto* unary = dyn_cast<UnaryOperator>(expression);
                   unary != nullptr && unary->getOpcode() == UO_Deref) {
            expression = unary->getSubExpr();
        } else if (const auto* operatorCall = dyn_cast<CXXOperatorCallExpr>(expression)) {
            const OverloadedOperatorKind kind = operatorCall->getOperator();
            if (kind == OO_Subscript && operatorCall->getNumArgs() == 2) {
                steps.push_back({nullptr, {}, operatorCall->getArg(1)});
                indices.push_back(operatorCall->getArg(1));
            } else if (!((kind == OO_Arrow || kind == OO_Star) && operatorCall->getNumArgs() == 1)) {
                return {};
            }
            expression = operatorCall->getArg(0);
        } else if (const auto* call = dyn_cast<CXXMemberCallExpr>(expression)) {
            const CXXMethodDecl* method = call->getMethodDecl();
            if (method == nullptr || call->getNumArgs() != 1 || method->getIdentifier() == nullptr ||
                method->getName() != "at")
                return {};
            steps.push_back({nullptr, {}, call->getArg(0)});
            indices.push_back(call->getArg(0));
            expression = call->getImplicitObjectArgument();
        } else if (isa<CXXThisExpr>(expression)) {
            place.valid = true;
            break;
        } else if (const auto* reference = dyn_cast<DeclRefExpr>(expression)) {
            if (const auto* variable = dyn_cast<VarDecl>(reference->getDecl())) {
                place = placeOfVariable(context, variable, depth);
            } else if (const auto* binding = dyn_cast<BindingDecl>(reference->getDecl());
                       binding != nullptr && binding->getBinding() != nullptr && depth < 8) {
                place = placeOf(context, binding->getBinding(), depth + 1);
            }
            if (!place.valid) return {};
            break;
        } else {
            return {};
        }
    }
    place.path.insert(place.path.end(), steps.rbegin(), steps.rend());
    place.indices.insert(place.indices.end(), indices.begin(), indices.end());
    return place;
}

struct Mention {
    Place place;
    const Expr* where;
};

// The move an operand is, when the operand is nothing else: parentheses and conversions of the
// reference alone (const, a base class) around std::move, std::forward or a static_cast to an
// rvalue reference. Null for anything that makes a value (a temporary, std::exchange, release()).
const Expr* bareMove(const Expr* operand) {
    for (;;) {
        if (const auto* parens = dyn_cast<ParenExpr>(operand)) {
            operand = parens->getSubExpr();
        } else if (const auto* cast = dyn_cast<ImplicitCastExpr>(operand);
                   cast != nullptr &&
                   (cast->getCastKind() == CK_NoOp || cast->getCastKind() == CK_DerivedToBase ||
                    cast->getCastKind() == CK_UncheckedDerivedToBase)) {
            operand = cast->getSubExpr();
        } else {
            break;
        }
    }
    if (isa<CXXStaticCastExpr>(operand)) return movedOperand(operand) != nullptr ? operand : nullptr;
    if (const auto* call = dyn_cast<CallExpr>(operand);
        call != nullptr && !isa<CXXMemberCallExpr>(call) && !isa<CXXOperatorCallExpr>(call) &&
        call->getNumArgs() == 1 && isStdFunction(call, {"move", "forward"}))
        return operand;
    return nullptr;
}

// Collects the moves and the other mentions of an operand, without entering what runs later (a
// lambda's body) or never (unevaluated operands).
class Mentions {
public:
    explicit Mentions(const ASTContext& context) : context_(context) {}

    std::vector<Mention> moves;
    std::vector<Mention> uses;
    // Moves bound to a reference parameter of the call checked: the callee moves them, after every
    // operand.
    std::vector<Mention> references;

    // An operand of a call whose parameter is a reference: a bare move there is a reference.
    void collectBound(const Expr* operand) {
        if (const Expr* move = bareMove(operand)) {
            const Place place = placeOf(context_, movedOperand(move));
            if (place.valid) {
                references.push_back({place, move});
                collectIndices(place);
                return;
            }
        }
        collect(operand);
    }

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
        if (const Expr* moved = movedOperand(statement)) {
            const Place place = placeOf(context_, moved);
            if (place.valid) {
                moves.push_back({place, cast<Expr>(statement)});
                collectIndices(place);
                if (const auto* call = dyn_cast<CallExpr>(statement))
                    for (unsigned argument = 1; argument < call->getNumArgs(); ++argument)
                        collect(call->getArg(argument));
                return;
            }
        }
        // The pointer `this` alone is no use of the object; `*this` and its members are.
        if (const auto* expression = dyn_cast<Expr>(statement);
            expression != nullptr && !isa<CXXThisExpr>(expression->IgnoreParenImpCasts())) {
            const Place place = placeOf(context_, expression);
            if (place.valid) {
                uses.push_back({place, expression});
                collectIndices(place);
                return;
            }
        }
        for (const Stmt* child : statement->children())
            collect(child);
    }

private:
    void collectIndices(const Place& place) {
        for (const Expr* index : place.indices)
            collect(index);
    }

    const ASTContext& context_;
};

// The type of a parameter, or of each parameter a pack stands for.
QualType parameterType(const ParmVarDecl* parameter) {
    QualType type = parameter->getType();
    if (const auto* expansion = type->getAs<PackExpansionType>()) type = expansion->getPattern();
    return type;
}

// Whether each argument of `call` from `first` on is bound to a reference parameter by every
// function the call may name. An argument of a call whose function is not known binds none: a
// template's call of a name looked up again, by its arguments' types, when the template is
// instantiated (unqualified), or of a member of a type not known yet.
std::vector<bool> boundToReferences(const CallExpr* call, unsigned first) {
    const unsigned count = call->getNumArgs();
    std::vector<bool> bound(count > first ? count - first : 0, false);
    if (bound.empty()) return bound;
    std::vector<const FunctionDecl*> candidates;
    if (const FunctionDecl* function = call->getDirectCallee()) {
        candidates.push_back(function);
    } else {
        const Expr* callee = call->getCallee()->IgnoreParenImpCasts();
        const OverloadExpr* overloads = nullptr;
        if (const auto* lookup = dyn_cast<UnresolvedLookupExpr>(callee);
            lookup != nullptr && !lookup->requiresADL())
            overloads = lookup;
        else if (const auto* member = dyn_cast<UnresolvedMemberExpr>(callee))
            overloads = member;
        if (overloads != nullptr) {
            for (const NamedDecl* declaration : overloads->decls()) {
                declaration = declaration->getUnderlyingDecl();
                if (const auto* pattern = dyn_cast<FunctionTemplateDecl>(declaration))
                    candidates.push_back(pattern->getTemplatedDecl());
                else if (const auto* function = dyn_cast<FunctionDecl>(declaration))
                    candidates.push_back(function);
                else
                    return bound;
            }
        } else if (const auto* prototype = [&]() -> const FunctionProtoType* {
                       QualType type = call->getCallee()->getType();
                       if (type->isPointerType()) type = type->getPointeeType();
                       return type->getAs<FunctionProtoType>();
                   }()) {
            for (unsigned argument = first; argument < count; ++argument)
                bound[argument - first] = argument < prototype->getNumParams() &&
                                          prototype->getParamType(argument)->isReferenceType();
            return bound;
        }
    }
    bool viable = false;
    std::fill(bound.begin(), bound.end(), true);
    for (const FunctionDecl* candidate : candidates) {
        // An overloaded operator's object is its first argument, bound to the implicit object
        // parameter.
        const unsigned object = isa<CXXOperatorCallExpr>(call) && isa<CXXMethodDecl>(candidate) ? 1 : 0;
        const unsigned parameters = candidate->getNumParams();
        const bool pack = parameters > 0 && candidate->getParamDecl(parameters - 1)->isParameterPack();
        if (count - object < candidate->getMinRequiredArguments() ||
            (count - object > parameters && !pack && !candidate->isVariadic()))
            continue;
        viable = true;
        for (unsigned argument = first; argument < count; ++argument) {
            bool reference = argument < object;
            if (argument >= object) {
                const unsigned position = argument - object;
                if (position < parameters)
                    reference = parameterType(candidate->getParamDecl(position))->isReferenceType();
                else if (pack)
                    reference = parameterType(candidate->getParamDecl(parameters - 1))->isReferenceType();
            }
            if (!reference) bound[argument - first] = false;
        }
    }
    if (!viable) std::fill(bound.begin(), bound.end(), false);
    return bound;
}

class Checker : public RecursiveASTVisitor<Checker> {
public:
    explicit Checker(ASTContext& context) : context_(context) {
        DiagnosticsEngine& diagnostics = context.getDiagnostics();
        error_ = diagnostics.getCustomDiagID(DiagnosticsEngine::Error,
                                             "'%0' is used by one operand and moved by another: operands are "
                                             "evaluated in an unspecified order, and another compiler may "
                                             "move it first");
        assignmentError_ = diagnostics.getCustomDiagID(DiagnosticsEngine::Error,
                                                       "'%0' is used by the left side of an assignment whose "
                                                       "right side, evaluated first, moves it");
        note_ = diagnostics.getCustomDiagID(DiagnosticsEngine::Note, "moved here");
    }

    bool shouldVisitTemplateInstantiations() const { return false; }

    bool VisitCallExpr(CallExpr* call) {
        if (const auto* operatorCall = dyn_cast<CXXOperatorCallExpr>(call)) {
            switch (operatorCall->getOperator()) {
                case OO_Equal:
                    checkAssignment(call->getBeginLoc(), call->getArg(0), call->getArg(1), false);
                    return true;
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
                    checkAssignment(call->getBeginLoc(), call->getArg(0), call->getArg(1), true);
                    return true;
                case OO_LessLess:
                case OO_GreaterGreater:
                case OO_Subscript:
                case OO_ArrowStar:
                case OO_AmpAmp:
                case OO_PipePipe:
                case OO_Comma:
                    return true;
                case OO_Call:
                    // The called object comes before its arguments.
                    check(call->getBeginLoc(), {call->arg_begin() + 1, call->arg_end()},
                          boundToReferences(call, 1));
                    return true;
                default:
                    break;
            }
        }
        check(call->getBeginLoc(), {call->arg_begin(), call->arg_end()}, boundToReferences(call, 0));
        return true;
    }

    bool VisitBinaryOperator(BinaryOperator* operation) {
        if (operation->isAssignmentOp()) {
            checkAssignment(operation->getBeginLoc(), operation->getLHS(), operation->getRHS(),
                            operation->isCompoundAssignmentOp());
            return true;
        }
        switch (operation->getOpcode()) {
            // C++17 evaluates the left operand of these first (the comma, && and || always did).
            case BO_Shl:
            case BO_Shr:
            case BO_PtrMemD:
            case BO_PtrMemI:
            case BO_LAnd:
            case BO_LOr:
            case BO_Comma:
                return true;
            default:
                check(operation->getBeginLoc(), {operation->getLHS(), operation->getRHS()});
                return true;
        }
    }

    // `a != b` and the other comparisons rewritten to an operator== or operator<=>: the call made is
    // implicit code, which the traversal does not enter.
    bool VisitCXXRewrittenBinaryOperator(CXXRewrittenBinaryOperator* operation) {
        if (auto* call = dyn_cast<CallExpr>(const_cast<Expr*>(operation->getDecomposedForm().InnerBinOp)))
            return VisitCallExpr(call);
        check(operation->getBeginLoc(), {operation->getLHS(), operation->getRHS()});
        return true;
    }

    bool VisitCXXConstructExpr(CXXConstructExpr* construction) {
        if (!construction->isListInitialization())
            check(construction->getBeginLoc(), {construction->arg_begin(), construction->arg_end()},
                  constructorReferences(construction));
        return true;
    }

    // In a template, before its instantiation: T(std::move(a), a), and T value(std::move(a), a).
    bool VisitCXXUnresolvedConstructExpr(CXXUnresolvedConstructExpr* construction) {
        if (!construction->isListInitialization())
            check(construction->getBeginLoc(), {construction->arg_begin(), construction->arg_end()});
        return true;
    }

    bool VisitParenListExpr(ParenListExpr* list) {
        check(list->getBeginLoc(), {list->exprs().begin(), list->exprs().end()});
        return true;
    }

private:
    static std::vector<bool> constructorReferences(const CXXConstructExpr* construction) {
        std::vector<bool> bound(construction->getNumArgs(), false);
        const CXXConstructorDecl* constructor = construction->getConstructor();
        const unsigned parameters = constructor->getNumParams();
        for (unsigned argument = 0; argument < bound.size(); ++argument)
            bound[argument] = argument < parameters &&
                              parameterType(constructor->getParamDecl(argument))->isReferenceType();
        return bound;
    }

    // `bound` tells which operands are bound to a reference parameter (none when empty).
    void check(SourceLocation location, std::vector<const Expr*> operands,
               const std::vector<bool>& bound = {}) {
        if (operands.size() < 2) return;
        const SourceManager& sources = context_.getSourceManager();
        if (location.isInvalid() || sources.isInSystemHeader(sources.getExpansionLoc(location))) return;
        std::vector<Mentions> mentions(operands.size(), Mentions(context_));
        bool anyMove = false;
        for (std::size_t index = 0; index < operands.size(); ++index) {
            if (index < bound.size() && bound[index])
                mentions[index].collectBound(operands[index]);
            else
                mentions[index].collect(operands[index]);
            anyMove = anyMove || !mentions[index].moves.empty() || !mentions[index].references.empty();
        }
        if (!anyMove) return;
        for (std::size_t moving = 0; moving < operands.size(); ++moving) {
            for (const Mention& move : mentions[moving].moves)
                for (std::size_t using_ = 0; using_ < operands.size(); ++using_) {
                    if (using_ == moving) continue;
                    for (const Mention& use : mentions[using_].uses)
                        if (overlaps(context_, move.place, use.place)) return report(error_, move, use);
                    // A reference bound to what is moved: the callee may find a moved-from value.
                    for (const Mention& reference : mentions[using_].references)
                        if (overlaps(context_, move.place, reference.place))
                            return report(error_, move, reference);
                    // Moved twice: the second move finds a moved-from value, whichever comes first.
                    for (const Mention& other : mentions[using_].moves)
                        if (using_ > moving && overlaps(context_, move.place, other.place))
                            return report(error_, move, other);
                }
            // Bound twice: the callee is given one value to move from twice.
            for (const Mention& reference : mentions[moving].references)
                for (std::size_t other = moving + 1; other < operands.size(); ++other)
                    for (const Mention& again : mentions[other].references)
                        if (overlaps(context_, reference.place, again.place))
                            return report(error_, reference, again);
        }
    }

    // C++17 evaluates an assignment's right side before its left: a left side that reads what the
    // right side moves reads a moved-from value in every compiler. The place assigned to is written,
    // not read (unless the assignment is compound); a right side that is only a move binds a
    // reference, and the value is moved by the assignment itself, after both sides.
    void checkAssignment(SourceLocation location, const Expr* target, const Expr* value, bool compound) {
        const SourceManager& sources = context_.getSourceManager();
        if (location.isInvalid() || sources.isInSystemHeader(sources.getExpansionLoc(location))) return;
        Mentions moving(context_);
        value = value->IgnoreParenImpCasts();
        if (movedOperand(value) != nullptr)
            for (const Stmt* child : value->children())
                moving.collect(child);
        else
            moving.collect(value);
        if (moving.moves.empty()) return;
        Mentions using_(context_);
        const Place assigned = placeOf(context_, target);
        if (!compound && assigned.valid)
            for (const Expr* index : assigned.indices)
                using_.collect(index);
        else
            using_.collect(target);
        for (const Mention& move : moving.moves)
            for (const Mention& use : using_.uses)
                if (overlaps(context_, move.place, use.place)) return report(assignmentError_, move, use);
    }

    void report(unsigned error, const Mention& move, const Mention& use) {
        DiagnosticsEngine& diagnostics = context_.getDiagnostics();
        std::string named = "*this";
        if (move.place.root != nullptr) named = move.place.root->getNameAsString();
        for (const Step& step : move.place.path) {
            if (step.member != nullptr)
                named = step.member->getNameAsString();
            else if (!step.name.isEmpty())
                named = step.name.getAsString();
        }
        diagnostics.Report(use.where->getBeginLoc(), error) << named;
        diagnostics.Report(move.where->getBeginLoc(), note_);
    }

    ASTContext& context_;
    unsigned error_ = 0;
    unsigned assignmentError_ = 0;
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
